// The headless runner: no window, no audio device, frames as fast as the CPU allows,
// input from the script only.
#pragma once

#include <vector>

#include "options.h"
#include "script.h"

namespace host {

// Runs the game headless and returns the process exit status (0, or 1 with one line on
// standard error naming what failed).
int runHeadless(const Options& o, std::vector<ScriptEvent> script);

}  // namespace host
