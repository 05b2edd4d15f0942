// The whole command line as a function, so tests can run it in-process: parse, then print
// help, version or a leaderboard, or run the game headless or in a window.
#pragma once

#include <string>
#include <vector>

namespace host {

// Exit status: 0 normal end, 2 bad arguments or a bad script (before the first frame),
// 1 any other failure (one line on standard error).
int runCommandLine(const std::vector<std::string>& args);

}  // namespace host
