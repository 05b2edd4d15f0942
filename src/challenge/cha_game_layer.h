// The challenge game: one attempt at one challenge. The layer reads the entry named by
// "challenge_level" and its level file, lays the whole level at once, then runs the
// shared ball cycle (aiming, firing, re-firing, contacts) on its own values: speed factor
// 1, damage unit 1, colour reference m x 12.5. The rules of the challenge's type decide
// it; the result panel pays the reward and leads back to the selection or to a retry.
//
// Life: create() builds it; the caller adds it to the root scene (which owns the physics
// world) with tag 10002 at z-order 100. It leaves by building the selection screen or a
// fresh copy of itself, adding it to its parent and removing itself. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "challenge/cha_game_query.h"
#include "challenge/level_file.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "play/background.h"
#include "play/play_rules.h"

class ChaGameLayer : public eng::Layer, public query::Readable {
public:
    // One block or cherry. Records are only appended; a broken block keeps its record with
    // kind 0, so the index (tag - 100) stays valid.
    struct block {
        eng::NodePtr sprite;   // main shape or the cherry; carries the body
        eng::NodePtr outline;  // decoration child, or null
        eng::NodePtr flash;    // hit-flash child, or null (cherries)
        eng::NodePtr bonus_ball;
        std::shared_ptr<eng::Label> label;
        int hits = 0;
        int kind = 0;  // 0 gone, 1 square, 2 circle, 4 hexagon, 5 cherry
        float x = 0, y = 0;
    };
    struct ball {
        eng::NodePtr sprite;
    };

    static std::shared_ptr<ChaGameLayer> create(eng::Engine& engine);
    explicit ChaGameLayer(eng::Engine& engine);
    ~ChaGameLayer() override;
    std::string className() const override { return "ChaGameLayer"; }
    void onEnter() override;
    void onExit() override;
    bool onBack() override { return on_back(); }

    // --- board and play ---------------------------------------------------------------
    void generate_block_row(int r);
    void start_game();
    void move_block_row(float dt);
    void physics_update(float dt);
    void shift_cannon_angle(float angle);
    void generate_a_ball(float x, float y, bool resting);
    void generate_ball_delay(eng::Node*, float x, float y);
    void generate_a_special_ball();
    void set_block_color(eng::Node& sprite, int number, float reference);

    // --- rules and results ------------------------------------------------------------
    bool on_contact_begin(eng::PhysicsContact& contact);
    void check_death(float dt);
    void challenge_timer(float dt);
    void powerup_cannon(float dt);
    void end_game(int won);
    void update_star();
    void anim_background(float dt);
    void anim_congrats(eng::Node*, int side);

    // What the dump, the tests and the players read (challenge/cha_game_query.h).
    const ChaGameQuery& query() const override { return *query_; }
    ChallengeState run_state() const { return state_; }
    // The state of a game that has begun (the first touch came, or the game is over).
    bool started() const { return state_ != ChallengeState::Ready; }
    // The game is decided (the result panel shows, or the layer has handed over after it).
    bool over() const {
        return state_ == ChallengeState::Won || state_ == ChallengeState::Lost ||
               (state_ == ChallengeState::HandedOver && decided_);
    }
    // The host's back key: in play it pauses, while paused it resumes; before the first
    // touch, and on a result panel that can be left, it goes back to the selection. True
    // when it was used.
    bool on_back();
    // The app goes to the background: a game whose clock runs pauses.
    void on_background();
    void pause_game();
    void resume_game();

    // Touch entry points (the listener calls them; tests may too). p in scene space.
    bool on_touch_began(eng::Vec2 p);
    void on_touch_moved(eng::Vec2 p);
    void on_touch_ended(eng::Vec2 p);

    // --- state, read by tests and the state dump ------------------------------------
    int challenge_number = 0;  // k
    challenge::Definition def;
    int type = 0, goal_amount = 0;
    float time_left = 0;
    int reward = 0;
    float multiplier = 0;             // m after tier scaling (the colour scale)
    int64_t strength_hundredths = 0;  // m after tier scaling, exact (block strength)
    int row_shift = 0, descent_speed = 0, starting_balls = 1;
    std::string goal_text;
    int tier = 0;
    std::vector<challenge::Row> rows;

    int progress = 0, broken_count = 0, ball_count = 0, row_counter = 0;
    int star_balance = 0;
    int theme_index = 0, deco = 0, ball_index = 0;
    std::string particle_frame;
    play::Palette palette;
    play::Aim aim;
    play::GuideDots guide_dots;
    std::vector<block> blocks;
    std::vector<ball> balls;
    eng::Vec2 center, launch_point;
    eng::Size visible;

    std::shared_ptr<eng::Sprite> fade_cover, background, back_button, star_icon, cannon_base,
        cannon, danger_line, danger_zone, ball_icon, result_panel, close_mark, reward_star, tick,
        panel_button, retry_area;
    std::shared_ptr<eng::Label> status_label, star_label, ball_count_label, goal_label,
        heading_label, tier_label, result_label, panel_goal, reward_caption, reward_label,
        button_label, paused_label, resume_label;
    eng::NodePtr block_container;

    static constexpr int kSpeedFactor = 1;
    static constexpr int kDamageUnit = 1;
    static constexpr float kFragmentBase = 8.0f;
    static constexpr float kDescentInterval = 3.0f;

private:
    bool init();
    void read_challenge();
    void build_screen();
    void build_field();
    void build_cannon();
    void build_result_panel();
    void place_starting_balls();
    void make_block(int column, int r, int value);
    void make_cherry(int column, int r);
    bool block_rule(eng::Node& ball, eng::Node& node);
    bool cherry_rule(eng::Node& item);
    void hit_block(block& b, int d);
    void break_block(block& b);
    void show_won();
    void show_lost();
    void fly_star();
    void leave(bool retry);
    void remove_layer();
    float pace() const;  // min(1, measured frame rate / 60)
    play::Launcher launcher();
    play::Stage stage() const;
    void schedule_timer(const char* name, void (ChaGameLayer::*fn)(float), float interval);
    bool dropped(const char* event) const;  // logs one line; always false
    bool clock_runs() const;  // a timer of the type runs (Ready) or the game is in play
    void start_clock(bool descent);
    void stop_clock();
    void place_star_group(bool inPlay);

    std::unique_ptr<ChaGameQuery> query_;
    ChallengeState state_ = ChallengeState::Ready;
    ChallengeState paused_from_ = ChallengeState::Ready;
    bool decided_ = false;
    int touch_listener_ = -1;
    int life_cycle_listener_ = -1;
    play::ContactListener contacts_;
    int first_live_ = 0;           // bottom-line check: no live block before this index
    bool reward_pending_ = false;  // a won reward not yet added to "star"
};
