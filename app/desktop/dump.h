// The state dump: the running scene, the profile and the event log as JSON, in the
// fields the headless contract lists. Read-only: walking the scene changes nothing.
#pragma once

#include <cstddef>
#include <string>

#include "platform/engine.h"

namespace host {

// "log"."sounds" lists at most this many effects, the latest. A session that played more
// says how many came before them in "log"."dropped"."sounds", and gives its whole sound
// log as runs in "log"."sound_runs": {"dropped": N, "runs": [[name, count], ...]}, the
// runs in order after the N effects the game's memory let go (its log keeps 65,536 runs).
// A shorter session's dump has neither key, as before.
inline constexpr size_t kMaxDumpedSounds = 65536;

// The whole dump; `frame` is the index of the frame it describes, "tick" the game ticks run
// so far.
std::string dumpState(eng::Engine& engine, long frame);

// One node and its subtree, as the dump writes it.
std::string dumpNode(const eng::Node& node);

// Writes dumpState to `path`; false with `error` set when the file cannot be written.
bool writeDump(eng::Engine& engine, long frame, const std::string& path, std::string& error);

}  // namespace host
