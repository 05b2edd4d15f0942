// The content catalogue "char.plist": ball skins and colour themes, re-read by each screen
// that needs it, and the unlock rule shared by the customize screen and the pop-ups.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/files.h"

namespace catalogue {

struct BallEntry {
    std::string img, desc, unlock_type;
    int unlock_value = 0;
};

struct ThemeEntry {
    std::string img, desc, unlock_type;
    int unlock_value = 0;
    std::array<std::string, 6> colorText;  // "color1" ... "color6" as written
    std::array<eng::Color3, 6> colors;     // parsed with hx
    int deco = 0;
    std::string anim_img;
};

struct Catalogue {
    std::vector<BallEntry> balls;
    std::vector<ThemeEntry> themes;
    eng::Value challenges;  // the raw "challenges" array (read by the challenge screens)
    bool ok = false;        // false when the file or an array was missing (logged)
};

// Reads "char.plist" through the engine's file service. Never throws; a missing file or
// array yields empty lists and one log line.
Catalogue read(eng::Engine& engine);

struct Unlock {
    bool owned = false;    // the owned flag as stored
    bool priced = false;   // "star": bought with stars, never unlocked automatically
    int progress = 0;      // star balance for priced entries, else the goal's counter
    bool reached = false;  // a goal entry whose progress has reached its value
};

// Ball i: owned = profile[img]; progress = "consecutive_login" - 1 for that type, else
// profile[unlock_type].
Unlock evaluateBall(const eng::SettingsStore& store, const BallEntry& e, int starBalance);
// Theme i (0-based): owned = profile["unlockedtheme<i+1>"]; progress = profile[type] (no
// login adjustment).
Unlock evaluateTheme(const eng::SettingsStore& store, const ThemeEntry& e, int index,
                     int starBalance);

// The customize list's step: a reached goal writes the ownership key (a ball's "img"; for
// a theme also its "img", the picture-name key, not "unlockedtheme%d"), flushes, and the
// entry counts as owned for this build of the list (owned = true in the result).
Unlock evaluateBallForList(eng::SettingsStore& store, const BallEntry& e, int starBalance);
Unlock evaluateThemeForList(eng::SettingsStore& store, const ThemeEntry& e, int index,
                            int starBalance);
// The unlock pop-up's step: true (and the owned key written, no flush: the dismissal
// flushes) when an entry not yet owned has just reached its goal. A ball writes its "img",
// a theme "unlockedtheme<i+1>".
bool claimBallForPopup(eng::SettingsStore& store, const BallEntry& e, int starBalance);
bool claimThemeForPopup(eng::SettingsStore& store, const ThemeEntry& e, int index, int starBalance);

// The progress text of a list cell for progress p towards v (theme = themes' table).
std::string progressText(int p, int v, bool theme);
// What a cell shows: the price "%d" for entries priced in stars, else progressText.
std::string cellText(const Unlock& u, int unlockValue, bool theme);
// min(1, p / v) in floating point, never below 0; 1 when v <= 0.
float progressFraction(int p, int v);

}  // namespace catalogue
