/*
 * Turns the command line's challenge options into a run object, or null when no challenge was
 * asked for or the list comes back empty.
 */
#include "challenge_run.h"

#include <vector>

namespace host {

std::unique_ptr<ChallengeAutoplayRun> makeChallengeRun(eng::Engine& engine, const Options& o,
                                                       std::string& error) {
    if (!o.autoplayChallenge) return nullptr;
    std::vector<int> list = challengesToPlay(engine, *o.autoplayChallenge, error);
    if (list.empty()) return nullptr;
    // Without a seed option the run is seeded with 1.
    uint64_t seed = o.seed ? static_cast<uint64_t>(*o.seed) : 1u;
    return std::make_unique<ChallengeAutoplayRun>(std::move(list), o.autoplayChallengeTries, seed);
}

}  // namespace host
