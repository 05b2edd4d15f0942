// The desktop window: a resizable portrait window, the mouse as the finger, SDL's
// life-cycle and minimise/restore as background/foreground, and a frame loop paced at the
// display's refresh that runs the game ticks falling due (platform/tick_pacer.h).
#pragma once

#include <string>
#include <vector>

struct SDL_Window;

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

// A fatal error before the game starts: its one line on standard error and, for a game a
// player started (no script, no --frames, a display), the same line in a message box.
// Returns the exit status 1.
int failAtStart(const Options& o, const std::string& message, SDL_Window* window = nullptr);

}  // namespace host
