/*
 * Records each score in the engine's event log and in the local boards, and shows a board's top
 * ten scores as an overlay it owns.
 */
#include "game_services.h"

#include <mutex>

namespace host {

LocalGameServices::LocalGameServices(eng::Engine& engine, const std::string& leaderboardPath)
    : engine_(engine), boards_(leaderboardPath) {}

void LocalGameServices::submitScore(const std::string& board, long score) {
    engine_.events().addSubmission(board, score);
    boards_.submit(board, score, engine_.clock().now());
}

void LocalGameServices::showLeaderboard(const std::string& board) {
    std::vector<long> scores;
    for (const LeaderboardEntry& e : boards_.top(board, 10)) scores.push_back(e.score);
    overlay_ = std::make_unique<LeaderboardOverlay>(engine_, board, scores);
    overlay_->ensureAttached();
}

// A detached overlay stays owned until the next showLeaderboard, so attached() decides what counts
// as on screen.
LeaderboardOverlay* LocalGameServices::overlay() const {
    return overlay_ && overlay_->attached() ? overlay_.get() : nullptr;
}

}  // namespace host
