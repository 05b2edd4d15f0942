// The challenge selection screen: a scrolling list of tiles, one per catalogue entry, in
// the sections Easy, Medium, Hard (and Premium for one cohort), a progress bar of the
// tiers held, and a detail panel that starts (or, for premium entries, unlocks) a
// challenge.
//
// Life: create() builds it; the caller adds it to the root scene at z-order 800. It leaves
// by building the endless home screen (close button) or the challenge game (play), adding
// that to its own parent and removing itself. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "challenge/challenge_query.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "shell/screen_helpers.h"

class ChallengeLayer : public eng::Layer, public query::Readable {
public:
    // One catalogue entry as the screen keeps it. Node references keep their nodes alive
    // but the nodes belong to the screen's tree.
    struct challenge {
        int best = 0;                // tier when the list was built
        std::string desc;            // localised goal sentence
        std::string challenge_type;  // as read, as text
        int difficulty = 0;
        int reward = 0;       // base reward
        int locked = 0;       // 1: premium entry not yet unlocked
        eng::NodePtr button;  // the tile's touch target
        eng::NodePtr marker;  // the oval under the stars
    };

    static std::shared_ptr<ChallengeLayer> create(eng::Engine& engine);
    explicit ChallengeLayer(eng::Engine& engine);
    ~ChallengeLayer() override;
    std::string className() const override { return "ChallengeLayer"; }
    // What the tests and the players read (challenge/challenge_query.h).
    const ChallengeQuery& query() const override { return *query_; }

    void init_scroll_levels();
    void select_challenge(int k);
    // The tiles' touch callback (a tap that ends on tile k).
    void on_tile(int k);

    // Touch entry points (the listener calls them; tests may too). p in scene space.
    bool on_touch_began(eng::Vec2 p);
    void on_touch_moved(eng::Vec2 p);
    void on_touch_ended(eng::Vec2 p);

    // --- state, read by tests and the state dump ------------------------------------
    std::vector<challenge> challenges;
    int stars_earned = 0;
    int stars_possible = 0;
    int selected = -1;
    std::string pressed;
    eng::Vec2 center;
    float tall = 0;  // how much taller than 16:9 the field is, on each side

    std::shared_ptr<eng::Sprite> close_button, progress_fill, play_area, panel, fade_cover,
        reward_star, tick, play_button, unlock_button;
    std::shared_ptr<eng::Label> progress_label, tier_label, number_label, goal_label, reward_label,
        unlock_label, unlock_price;
    eng::NodePtr list, list_inner;  // the scroll view and its inner area
    eng::ActionPtr show_play;       // brings the play button back after an unlock

    static constexpr float kListWidth = 160, kListHeight = 230, kInnerHeight = 1150;
    static constexpr int kUnlockPrice = 500;

private:
    bool init();
    void build_fixed();
    void build_tile(int k, const challenge& record, int cohort);
    void build_panel();
    void unlock_selected();
    void start_selected();
    void close_panel();
    void leave_to_home();
    bool onBack() override;
    void remove_layer();

    std::unique_ptr<ChallengeQuery> query_;
    int touch_listener_ = -1;
    screen::MessageSlot message_;  // the transient message on screen, if any
};

namespace challenge {
// Where tile k sits in the list's inner area (origin at its lower-left corner).
eng::Vec2 tile_position(int k, bool premiumCohort);
// Tile colour by difficulty ("d800ff" for premium entries in the premium cohort).
const char* tile_color(int difficulty, int k, bool premiumCohort);
}  // namespace challenge
