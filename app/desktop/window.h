// The desktop window: a resizable portrait window, the mouse as the finger, SDL's
// life-cycle and minimise/restore as background/foreground, and a real frame loop paced
// at the director's animation interval.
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

// A fatal error before the game starts: its one line on standard error and, for a game a
// player started (no script, no --frames, a display), the same line in a message box.
// Returns the exit status 1.
int failAtStart(const Options& o, const std::string& message, SDL_Window* window = nullptr);

}  // namespace host
