// The game's entry points for a host (the desktop app, a phone activity, tests).
#pragma once

#include <functional>

#include "platform/engine.h"

namespace shell {

struct HostHooks {
    // Runs right after start-up has written "mixpanel_cohort" = -1 and flushed, before the
    // first game layer is built: the host's analytics may write its group here.
    std::function<void(eng::Engine&)> afterCohortReset;
};

// The launch steps: configures the director from the engine's frame size, sets the
// animation interval, initialises the ad plugin and runs the launch scene, which replaces
// itself with the root scene after one second. Also binds LanguageManager to the engine,
// installs the rewarded-video callbacks (engine.videoCallbacks()) and makes
// engine.onBackground / onQuit flush the profile (a hook set before launch still runs).
// Call once per engine, on the main thread, before the first frame.
void launch(eng::Engine& engine, HostHooks hooks = {});

// Host life-cycle calls, main thread. Going to the background and quitting flush the
// profile first, so a write left for a later flush survives the app being killed.
void enterBackground(eng::Engine& engine);
void enterForeground(eng::Engine& engine);
void quit(eng::Engine& engine);
// The host's sound key: the screen with a sound switch flips it; elsewhere the setting
// ("sound" 1 / -1, saved) and the effect volume change the same way.
void toggleSound(eng::Engine& engine);

}  // namespace shell
