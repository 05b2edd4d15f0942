// What a run writes when asked: PNG screenshots and JSON dumps, during the run and at exit.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "session.h"

namespace host {

// Writes the listed screenshots and dumps of frame `frame` (already drawn when there are
// screenshots). False with `error` set at the first that fails.
bool writeFrameOutputs(Session& s, long frame, const std::vector<std::string>& screenshots,
                       const std::vector<std::string>& dumps, std::string& error);

// --dump and --screenshot at the end of a run (the screenshot draws the final state).
bool writeExitOutputs(const Options& o, Session& s, long frame, std::string& error);

}  // namespace host
