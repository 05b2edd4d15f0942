// The board both modes play on: the block container and its records, the balls, what a
// ball does to a block (the hit and the break, with their score and their stars), and the
// danger and death lines. Each mode says what differs in a BoardRules (values fixed for a
// game) and BoardHooks (what it works out as the game goes, and what it is told); it makes
// its own rows (the endless generator, the challenge's level file) from records it hands
// in with append().
//
// A plain part of a game layer: its nodes hang under the layer, which must outlive it.
// The order of the lrand48() draws is part of the game: a break draws once for its burst.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/label.h"
#include "platform/node.h"
#include "play/block_sprite.h"
#include "play/play_rules.h"

namespace play {

// One thing on a board. Records are only appended; a broken block keeps its record with
// kind kKindGone, so a record's index (tag - kTagBlockBase) never changes. The node
// references keep their nodes alive, so a record never dangles after its node left the tree.
struct BlockRecord {
    eng::NodePtr sprite;      // main shape (or the item: power-up disc, cherry); carries the body
    eng::NodePtr flash;       // hit-flash child of sprite, or null
    eng::NodePtr outline;     // decoration child, or null
    eng::NodePtr star;        // star pick-up, or null
    eng::NodePtr bonus_ball;  // extra-ball picture of a circle, or null
    eng::NodePtr bonus_ring;  // its dark ring (child of bonus_ball), or null
    std::shared_ptr<eng::Label> label;
    int hits = 0;
    int powerup_kind = 0;
    int kind = 0;  // kKind*
    int stars = 0;
    float x = 0, y = 0;  // cell centre in the block container
    int column = 0, row = 0;
    int boss = 0;
};
struct BallRecord {
    eng::NodePtr sprite;
};

// What a mode fixes for the whole game.
struct BoardRules {
    int deco = 0;  // the theme's decoration style
    Palette palette;
    int theme_index = 0;
    std::string particle_frame;  // the theme's burst particle
    int ball_index = 0;          // the ball picture
    float score_per_damage = 0;  // points a point of damage pays (0: the mode keeps no score)
    // Only an armed ball (opacity 255) on a shown block counts (under the glow style, whose
    // main sprite is invisible, the ball alone decides); otherwise every touch counts.
    bool armed_balls_only = false;
    // Under the glow style the hit flash and the break burst take the outline's colour
    // (whose reference the mode may set apart); otherwise the main sprite's.
    bool effects_take_outline_color = false;
};

// The theme's part of the rules, from a mode's set-up (any type with deco, palette,
// theme_index, particle_frame and ball_index).
template <class Setup>
BoardRules theme_rules(const Setup& s) {
    BoardRules r;
    r.deco = s.deco;
    r.palette = s.palette;
    r.theme_index = s.theme_index;
    r.particle_frame = s.particle_frame;
    r.ball_index = s.ball_index;
    return r;
}

// What a mode works out as the game goes, and what it is told. Empty entries do nothing
// (a reference or range then is 0).
struct BoardHooks {
    std::function<float()> number_reference;   // colour reference of a block's number
    std::function<float()> outline_reference;  // of a glow outline (decoration style 5)
    std::function<int()> burst_range;          // the colour range a break's burst draws from
    std::function<void(eng::Node& flash, eng::Color3)> flash;  // a hit lights the flash
    // A block breaks: told first, before the tally counts it and its burst starts.
    std::function<void(const BlockRecord&)> breaking;
    std::function<void(eng::Node* from, eng::Vec2 at)> ball_won;  // a circle's extra ball
    std::function<void(eng::Vec2 from, int stars)> stars;         // stars won at a world point
    std::function<void()> balls_changed;                          // a ball was added
};

// Where the oldest live blocks stand against the lines, in world height below the
// centre: a warning above `death_below`, a death at or past it.
struct DangerLines {
    float warn_below = 50;
    float death_below = 100;
    bool bottom_edge = false;  // the death line meets a block's bottom edge, not its centre
};
struct Danger {
    bool warn = false;  // one of them is past the danger line
    bool dead = false;  // one of them reached the death line
};

class BoardCore {
public:
    static constexpr int kBallZ = 80;
    static constexpr int kContainerZ = 70;

    BoardCore(eng::Engine& engine, eng::Node& layer);
    // The block container, at `center` on the layer (z-order 70), and the rules of the game.
    // Before anything else.
    void build(eng::Vec2 center, BoardRules rules);
    void set_hooks(BoardHooks hooks) { hooks_ = std::move(hooks); }
    const BoardRules& rules() const { return rules_; }

    // --- records ----------------------------------------------------------------------
    // The index the next appended record gets (its tag is kTagBlockBase + that).
    int next_index() const { return static_cast<int>(blocks_.size()); }
    void append(BlockRecord b);
    void mark_gone(int index);
    // A record, for the mode's own row rules (a boss clears the cells it covers).
    BlockRecord& record(int index) { return blocks_[static_cast<size_t>(index)]; }
    // The shape of a record at (b.x, b.y) in the container, made from `look` (its tag and
    // hits are the record's): main sprite, hit flash, decoration and static body.
    void add_shape(BlockRecord& b, BlockLook look);
    // The record's number in the container (z-order 110), black or white for the style.
    void add_number(BlockRecord& b, int hits);

    // --- balls ------------------------------------------------------------------------
    // A ball at (x, y) in the layer, resting (not yet fired) or live, at `opacity` (253: not
    // yet armed).
    void add_ball(float x, float y, bool resting, uint8_t opacity);

    // --- play -------------------------------------------------------------------------
    // A ball touched block sprite `node`: true when it counted (a hit or a break). A point
    // of damage is `damage` (ball_damage doubles it for big and special balls).
    bool hit(eng::Node& ball, eng::Node& node, int damage);
    // The oldest eight live blocks against the lines (centre height `cy`).
    Danger check_danger(float cy, const DangerLines& lines);
    // The end: the field stops and the balls freeze.
    void stop_at_game_over(eng::Scene* scene, eng::Node& dangerLine, eng::Node& dangerZone);

    // --- what others read -------------------------------------------------------------
    const std::vector<BlockRecord>& blocks() const { return blocks_; }
    const std::vector<BallRecord>& balls() const { return balls_; }
    const eng::NodePtr& container() const { return container_; }
    int ball_count() const { return ball_count_; }
    int score() const { return score_; }
    int blocks_broken() const { return blocks_broken_; }

    // --- set-ups for tests (the game never calls these) -------------------------------
    std::vector<BlockRecord>& records_for_test() { return blocks_; }
    void set_tally_for_test(int score, int blocksBroken, int ballCount);

private:
    bool counts(const eng::Node& ball, const eng::Node& node) const;
    int next_live(int index);
    void hit_block(BlockRecord& b, int damage);
    void break_block(BlockRecord& b, int index);
    eng::Color3 outline_or_sprite_color(const BlockRecord& b) const;

    eng::Engine& engine_;
    eng::Node& layer_;
    BoardRules rules_;
    BoardHooks hooks_;
    eng::NodePtr container_;
    std::vector<BlockRecord> blocks_;
    std::vector<BallRecord> balls_;
    int ball_count_ = 0;
    int score_ = 0, blocks_broken_ = 0;
    // Death check: next_live_[i] leads to the first live record at or after i
    // (path-halving), so the oldest eight live records are found in constant time.
    std::vector<int> next_live_;
};

}  // namespace play
