// The endless board: the block container and its records (rows, bosses, power-up items),
// the balls, and what a ball does to a block. It keeps the run's tally of score, broken
// blocks and balls. A plain part of the game layer: its nodes hang under the layer, and
// what it needs of the other parts comes through the links the layer sets.
//
// The order of the lrand48() draws is part of the game: a seeded run replays exactly.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "endless/run_setup.h"
#include "platform/label.h"
#include "platform/sprite.h"
#include "play/play_rules.h"

class Board {
public:
    // One thing on the board. Records are only appended; a broken block keeps its record
    // with kind 0, so a record's index (tag - 100) never changes. The node references keep
    // their nodes alive, so a record never dangles after its node left the tree.
    struct Block {
        eng::NodePtr sprite;      // main shape (or power-up disc); carries the body
        eng::NodePtr flash;       // hit-flash child of sprite
        eng::NodePtr outline;     // decoration child, or null
        eng::NodePtr star;        // star pick-up, or null
        eng::NodePtr bonus_ball;  // extra-ball picture of a circle, or null
        eng::NodePtr bonus_ring;  // its dark ring (child of bonus_ball), or null
        std::shared_ptr<eng::Label> label;
        int hits = 0;
        int powerup_kind = 0;
        int kind = 0;  // play::kKind*
        int stars = 0;
        float x = 0, y = 0;  // cell centre in the block container
        int column = 0, row = 0;
        int boss = 0;
    };
    struct Ball {
        eng::NodePtr sprite;
    };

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
    bool hit(eng::Node& ball, eng::Node& node, int power);

    // The oldest eight live blocks against the danger line at world height cy - 50 and
    // the death line at cy - 100.5 (their bottom edge).
    struct Danger {
        bool warn = false;  // one of them is past the danger line
        bool dead = false;  // one of them reached the death line
    };
    Danger check_danger(float cy);

    // The end of the run: the field stops and the balls freeze.
    void stop_at_game_over(eng::Scene* scene, eng::Node& dangerLine, eng::Node& dangerZone);

    // --- what others read -------------------------------------------------------------
    const std::vector<Block>& blocks() const { return blocks_; }
    const std::vector<Ball>& balls() const { return balls_; }
    const eng::NodePtr& container() const { return container_; }
    int ball_count() const { return ball_count_; }
    int row_counter() const { return row_counter_; }
    int score() const { return score_; }
    int blocks_broken() const { return blocks_broken_; }
    // The colour reference of the numbers: the balls times the base strength.
    float reference() const { return ball_count_ * setup_.base_strength; }
    static eng::Color3 powerup_color(int kind);  // disc colour of kind 1 ... 3

    // --- set-ups for tests (the game never calls these) -------------------------------
    std::vector<Block>& records_for_test() { return blocks_; }
    void set_next_row(int row) { row_counter_ = row; }
    void set_tally(int score, int blocks_broken, int ball_count);

private:
    void make_block(int column, int row, bool powerCell, int starDie, int& budget);
    void add_block_shape(Block& b, int index, uint8_t opacity, float scale, float reference,
                         bool started);
    void create_boss(int column, Block record);
    void clear_cells_under_boss(int column, int row);
    void append(Block b);
    void mark_gone(int index);
    int next_live(int index);
    void hit_block(Block& b, int damage);
    void break_block(Block& b, int index);

    eng::Engine& engine_;
    eng::Node& layer_;
    const RunSetup& setup_;
    Links links_;
    eng::NodePtr container_;
    std::vector<Block> blocks_;
    std::vector<Ball> balls_;
    int ball_count_ = 0;
    int row_counter_ = 0;
    int score_ = 0, blocks_broken_ = 0;
    // Room test: indices of squares, circles and hexagons in the order made; a broken one
    // is dropped from the back the next time the test meets it.
    std::vector<int> room_candidates_;
    // Death check: next_live_[i] leads to the first live record at or after i
    // (path-halving), so the oldest eight live records are found in constant time.
    std::vector<int> next_live_;
};
