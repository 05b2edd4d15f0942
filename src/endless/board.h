// The endless board: its rows, bosses and power-up items, on the board core both modes
// share (play/board_core.h: the records, the balls, what a ball does to a block, the tally
// of score, broken blocks and balls, the danger lines). A plain part of the game layer: its nodes
// hang under the layer, and what it needs of the other parts comes through the links the layer
// sets.
//
// The order of the lrand48() draws is part of the game: a seeded run replays exactly.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "endless/run_setup.h"
#include "platform/label.h"
#include "platform/sprite.h"
#include "play/board_core.h"
#include "play/play_rules.h"

class Board {
public:
    // One thing on the board, and a ball (the shared records of play/board_core.h).
    using Block = play::BlockRecord;
    using Ball = play::BallRecord;
    using Danger = play::Danger;

    // What the board asks of the rest of the run, and what it tells it.
    struct Links {
        std::function<float()> difficulty;          // the run clock's
        std::function<bool()> started;              // the run has left the home screen
        std::function<int()> powerups_taken;        // the power-ups' count
        std::function<void()> balls_changed;        // a ball was added
        std::function<void(eng::Vec2, int)> stars;  // stars won at a world point
        play::HitFlashes* flashes = nullptr;
    };

    static constexpr float kRowBaseY = 92;
    static constexpr float kScorePerDamage = 3.0f;
    // The oldest eight live blocks against the danger line at world height cy - 50 and the
    // death line at cy - 100.5 (their bottom edge).
    static constexpr play::DangerLines kLines{50, 100.5f, true};

    Board(eng::Engine& engine, eng::Node& layer, const RunSetup& setup);
    void link(Links links) { links_ = std::move(links); }

    // The block container (z-order 70 on the layer, at the visible centre).
    void build();
    // One more row at the top, unless the newest square, circle or hexagon is still above
    // the field.
    void generate_row();
    // A ball at (x, y) in the layer: resting (the home screen's) or live.
    void add_ball(float x, float y, bool resting);
    // The start of the run: the home screen's hidden blocks fade in.
    void reveal();
    // The container slides by `by` over `duration`, or stops where it is.
    void slide(float duration, eng::Vec2 by);
    void hold();
    // A power-up item in `column` of the newest row (a row places them; tests may too).
    void create_power_up(int column, Block record);
    // A ball touched block sprite `node`: true when it counted (a hit or a break).
    bool hit(eng::Node& ball, eng::Node& node, int power) { return core_.hit(ball, node, power); }
    Danger check_danger(float cy) { return core_.check_danger(cy, kLines); }

    // The end of the run: the field stops and the balls freeze.
    void stop_at_game_over(eng::Scene* scene, eng::Node& dangerLine, eng::Node& dangerZone) {
        core_.stop_at_game_over(scene, dangerLine, dangerZone);
    }

    // --- what others read -------------------------------------------------------------
    const std::vector<Block>& blocks() const { return core_.blocks(); }
    const std::vector<Ball>& balls() const { return core_.balls(); }
    const eng::NodePtr& container() const { return core_.container(); }
    int ball_count() const { return core_.ball_count(); }
    int row_counter() const { return row_counter_; }
    int score() const { return core_.score(); }
    int blocks_broken() const { return core_.blocks_broken(); }
    // The colour reference of the numbers: the balls times the base strength.
    float reference() const { return core_.ball_count() * setup_.base_strength; }
    static eng::Color3 powerup_color(int kind);  // disc colour of kind 1 ... 3

    // --- set-ups for tests (the game never calls these) -------------------------------
    std::vector<Block>& records_for_test() { return core_.records_for_test(); }
    void set_next_row(int row) { row_counter_ = row; }
    void set_tally(int score, int blocks_broken, int ball_count) {
        core_.set_tally_for_test(score, blocks_broken, ball_count);
    }

private:
    void make_block(int column, int row, bool powerCell, int starDie, int& budget);
    void add_block_shape(Block& b, uint8_t opacity, float scale, float reference, bool started);
    void create_boss(int column, Block record);
    void clear_cells_under_boss(int column, int row);
    void append(Block b);

    eng::Engine& engine_;
    eng::Node& layer_;
    const RunSetup& setup_;
    Links links_;
    play::BoardCore core_;
    int row_counter_ = 0;
    // Room test: indices of squares, circles and hexagons in the order made; a broken one
    // is dropped from the back the next time the test meets it.
    std::vector<int> room_candidates_;
};
