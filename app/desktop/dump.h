// The state dump: the running scene, the profile and the event log as JSON, in the
// fields the headless contract lists. Read-only: walking the scene changes nothing.
#pragma once

#include <string>

#include "platform/engine.h"

namespace host {

// The whole dump; `frame` is the index of the frame it describes, "tick" the game ticks run
// so far.
std::string dumpState(eng::Engine& engine, long frame);

// One node and its subtree, as the dump writes it.
std::string dumpNode(const eng::Node& node);

// Writes dumpState to `path`; false with `error` set when the file cannot be written.
bool writeDump(eng::Engine& engine, long frame, const std::string& path, std::string& error);

}  // namespace host
