// The challenge's board: the whole level laid at once on the board core both modes share
// (play/board_core.h), with the challenge's own values: damage unit 1, colour reference
// m x 12.5, glow outlines against 8 x 12.5, bursts from (balls + 1) x 8, no score and no
// stars; cherries as items; the loss line 88 below the centre, at a block's centre.
// A plain part of the game layer; what a break or an extra ball means to the game comes
// through its links.
#pragma once

#include <functional>
#include <vector>

#include "challenge/cha_setup.h"
#include "play/board_core.h"

class ChallengeBoard {
public:
    static constexpr int kDamageUnit = 1;
    static constexpr float kFragmentBase = 8.0f;
    static constexpr play::DangerLines kLines{50, 88, false};

    struct Links {
        std::function<void(const play::BlockRecord&)> breaking;  // a block breaks (the goal)
        std::function<void(eng::Vec2 at)> ball_won;              // a circle's extra ball
        std::function<void()> balls_changed;                     // a ball was added
    };

    ChallengeBoard(eng::Engine& engine, eng::Node& layer, const ChallengeSetup& setup);
    void link(Links links) { links_ = std::move(links); }

    // The block container (z-order 70 on the layer, at the visible centre).
    void build();
    // Row r of the level; returns the blocks laid (cherries are not blocks).
    int lay_row(int r);
    // The starting balls on the line under the field, resting.
    void place_starting_balls();
    void add_ball(float x, float y, bool resting);
    // The start: the hidden blocks, decorations and numbers fade in; the balls are released.
    void reveal();
    // A ball touched block sprite `node`: true when it counted.
    bool hit(eng::Node& ball, eng::Node& node) { return core_.hit(ball, node, kDamageUnit); }
    play::Danger check_danger() { return core_.check_danger(setup_.center.y, kLines); }
    void stop_at_game_over(eng::Scene* scene, eng::Node& dangerLine, eng::Node& dangerZone) {
        core_.stop_at_game_over(scene, dangerLine, dangerZone);
    }

    // --- what others read -------------------------------------------------------------
    const std::vector<play::BlockRecord>& blocks() const { return core_.blocks(); }
    const std::vector<play::BallRecord>& balls() const { return core_.balls(); }
    const eng::NodePtr& container() const { return core_.container(); }
    int ball_count() const { return core_.ball_count(); }
    int blocks_broken() const { return core_.blocks_broken(); }

    // --- set-ups for tests (the game never calls these) -------------------------------
    std::vector<play::BlockRecord>& records_for_test() { return core_.records_for_test(); }

private:
    void make_block(int column, int row, int value);
    void make_cherry(int column, int row);

    eng::Engine& engine_;
    const ChallengeSetup& setup_;
    Links links_;
    play::BoardCore core_;
};
