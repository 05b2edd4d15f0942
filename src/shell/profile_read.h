// Reading profile values that the game computes with: each is clamped to the range the
// game uses, where it is read, so a profile edited by hand (or written by --set) cannot
// make a rule divide by zero, loop for ever or overflow. A value cut to its range is
// logged once per key and process.
#pragma once

#include <string>

namespace eng {
class SettingsStore;
}

namespace profile {

// The upgrade levels: "balls" 4 ... 60 and "speed" 1 ... 10 (the upgrade screen's last
// levels), "power" 1 ... 1000000 (its upgrade has no last level; a million keeps twice
// the power, and every strength computed from it, far inside the int range).
inline constexpr int kMinBallsLevel = 4, kMaxBallsLevel = 60;
inline constexpr int kMinSpeedLevel = 1, kMaxSpeedLevel = 10;
inline constexpr int kMinPowerLevel = 1, kMaxPowerLevel = 1000000;
// The level of "balls", "speed" or "power" (any other key reads as it is stored).
int upgradeLevel(const eng::SettingsStore& store, const char* key);

// The 0-based catalogue index that "selected_ball" or "selected_theme" (1-based) names:
// the stored value held in 1 ... kMaxSelected first, so no reader's "- 1" can overflow. An
// index past the catalogue's end is the reader's to handle, as before.
inline constexpr int kMaxSelected = 1000000;
int selectedIndex(const eng::SettingsStore& store, const char* key);

// The result tier of challenge k, 0 ... 3.
int challengeTierOf(const eng::SettingsStore& store, int k);

// v held in [lo, hi]; one log line naming `what` the first time a value is cut.
int clampLogged(int v, int lo, int hi, const std::string& what);

}  // namespace profile
