// The pieces of start-up that are plain rules over numbers and the profile, kept apart
// from the scene code so they can be checked case by case.
#pragma once

#include <cstdint>

#include "platform/device.h"
#include "platform/director.h"
#include "platform/store.h"

namespace shell {

// Design-area stretch for tall screens: 0.5625 / r when the frame's aspect r = W / H is
// below 0.5622 (compared in double precision), else 1.
double aspectFactor(double frameWidth, double frameHeight);

// Content scale factor for a frame height in pixels: 2048 / 480 above 768, 1024 / 480
// above 320, else 1.
float contentScaleForFrameHeight(double frameHeight);

// Launch steps 3-7 on the director: animation interval, the "FRAME SIZE" log line, the
// design resolution (480 f, 320 f) with NoBorder, and the content scale factor.
void configureView(eng::Director& director);

// Always-set keys, old theme ownership, defaults that replace a 0, and the per-launch
// reset of the reward mailbox and host video flag. Writes only; the caller flushes.
void writeProfileDefaults(eng::SettingsStore& store);

// Counts daily launches on local calendar days (daily_calendar.h), after giving an older
// profile its record of the daily run. `now` is whole seconds since 1970. Writes only; the
// caller flushes.
void dailyLoginBookkeeping(eng::SettingsStore& store, const eng::Clock& clock, int64_t now);

}  // namespace shell
