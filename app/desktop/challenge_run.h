// The host's side of --autoplay-challenge: the built-in challenge player's run for the
// options of the command line.
#pragma once

#include <memory>
#include <string>

#include "options.h"
#include "players/challenge_autoplay.h"

namespace host {

// For the hosts, once the game has launched: the run the options ask for, or null when
// they ask for none or (with `error` set) name a challenge the catalogue lacks.
std::unique_ptr<ChallengeAutoplayRun> makeChallengeRun(eng::Engine& engine, const Options& o,
                                                       std::string& error);

}  // namespace host
