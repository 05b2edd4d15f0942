/*
 * Forwards scores to the platform's leaderboard service and opens one board; the challenge score
 * is read from the profile, so its counter must be updated first.
 */
#include "shell/game_services.h"

#include "shell/profile_keys.h"

namespace game_services {

void submit_top_score(eng::Engine& engine, int score) {
    engine.gameServices().submitScore(kTopScore, score);
}

void submit_top_challenges(eng::Engine& engine) {
    engine.gameServices().submitScore(kTopChallenges,
                                      engine.store().getInt(profile::kTrackChallenge));
}

void show_top_score(eng::Engine& engine) {
    engine.gameServices().showLeaderboard(kTopScore);
}

}  // namespace game_services
