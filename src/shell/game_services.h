// The two leaderboards. Fire-and-forget: nothing is read back and a failed submission
// goes unnoticed. Main thread.
#pragma once

#include "platform/engine.h"

namespace game_services {

inline constexpr const char* kTopScore = "TopScore";
inline constexpr const char* kTopChallenges = "TopChallenges";

// At every endless game over, after "best" and "last" are written: the run's score.
void submit_top_score(eng::Engine& engine, int score);
// At the end of every challenge game, passed or failed: the profile's "track_challenge"
// as it reads at the call.
void submit_top_challenges(eng::Engine& engine);
// The home screen's leaderboard button.
void show_top_score(eng::Engine& engine);

}  // namespace game_services
