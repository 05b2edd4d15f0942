// The desktop window: a resizable portrait window, the mouse as the finger, SDL's
// life-cycle and minimise/restore as background/foreground, and a real frame loop paced
// at the director's animation interval.
#pragma once

#include <vector>

#include "options.h"
#include "script.h"

namespace host {

// Default window: 9:16 portrait.
constexpr int kWindowWidth = 432;
constexpr int kWindowHeight = 768;

// Runs the game in a window until it is closed (or --frames / a script's quit); returns
// the process exit status.
int runWindow(const Options& o, std::vector<ScriptEvent> script);

// Plays the recording Options::replay names in a window, at the game's own pace (60 ticks
// a second), taking no input; Esc or closing the window stops it. The exit status of
// runReplay: 0 only when the end state matches.
int runWindowReplay(const Options& o);

}  // namespace host
