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

}  // namespace host
