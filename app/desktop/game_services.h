// The desktop's game services: scores go to the local leaderboard file and to the event
// log; showing a board puts its top ten over the running scene until tapped.
#pragma once

#include <memory>
#include <string>

#include "leaderboard.h"
#include "overlay.h"
#include "platform/engine.h"
#include "platform/services.h"

namespace host {

class LocalGameServices : public eng::GameServices {
public:
    // leaderboardPath "" keeps the boards in memory.
    LocalGameServices(eng::Engine& engine, const std::string& leaderboardPath);
    void submitScore(const std::string& board, long score) override;
    void showLeaderboard(const std::string& board) override;

    LocalLeaderboard& boards() { return boards_; }
    // The board on screen, or nullptr.
    LeaderboardOverlay* overlay() const;

private:
    eng::Engine& engine_;
    LocalLeaderboard boards_;
    std::unique_ptr<LeaderboardOverlay> overlay_;
};

}  // namespace host
