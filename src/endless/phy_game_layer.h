// The endless game: the home screen and the playing field in one layer. It owns the board
// (block and ball records), the HUD, the cannon and the run's clock, and hands over to the
// other screens through shell/screens.h.
//
// Life: create() builds the home screen; the caller adds the layer to the root scene with
// tag 1 at z-order 100 (the contact listener joins the scene's physics world when the
// layer enters it). The first touch on the field starts the run; a new run is a new layer.
// Everything runs on the main thread, from timers, touches, contacts and action ends.
#pragma once

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "endless/run_query.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "play/play_rules.h"

// The message that rates a finished run (first match wins).
struct RunRating {
    const char* key;      // language key, or nullptr for the literal below
    const char* literal;  // text when there is no key
    int fontSize;
    int bursts;  // congratulation bursts: -1 for ever, else how many
    bool winSound;
};
RunRating rate_run(int score, int best, int power);

class PhyGameLayer;
// The layer's query (run_query.cpp).
std::unique_ptr<RunQuery> make_run_query(const PhyGameLayer& game);

class PhyGameLayer : public eng::Layer, public query::Readable {
public:
    // One thing on the board. Records are only appended; a broken block keeps its record
    // with kind 0, so a record's index (tag - 100) never changes. The node references keep
    // their nodes alive, so a record never dangles after its node left the tree.
    struct block {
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
    struct ball {
        eng::NodePtr sprite;
    };

    // Builds the layer and its home screen; nullptr when the layer cannot be set up.
    static std::shared_ptr<PhyGameLayer> create(eng::Engine& engine);
    explicit PhyGameLayer(eng::Engine& engine);
    ~PhyGameLayer() override;
    std::string className() const override { return "PhyGameLayer"; }
    void onEnter() override;
    void onExit() override;

    // --- board (rows, bosses, colours) ------------------------------------------------
    void generate_block_row();
    void create_boss(int column, block record);
    void create_power_up(int column, block record);
    void set_block_color(eng::Node& sprite, int number, float reference);
    static eng::Color3 powerup_color(int kind);  // disc colour of kind 1 ... 3

    // --- run clock --------------------------------------------------------------------
    void start_game();
    void physics_update(float dt);
    void move_block_row(float dt);
    void difficulty_increase(float dt);
    void check_death(float dt);
    void resume_physics();
    void restart_physics(eng::Node*, int) {}

    // --- pause, continue, game over ----------------------------------------------------
    void pause_game(int offer);
    void resume_game(int delayed);
    void show_continue_option();
    void show_continue_timer(float dt);
    void check_continue_timer(float dt);
    void second_chance();
    void end_game();
    void show_upgrade_layer();
    // Keys: back dismisses an unlock announcement, else it is on_back(); the pause key
    // pauses a running run and resumes one the player paused.
    bool onBack() override;
    bool onPauseToggle() override;

    // --- aiming and balls ------------------------------------------------------------
    void shift_cannon_angle(float angle);
    void shoot_ball(eng::Node& ball, float t, float r) { play::shoot_ball(ball, t, r); }
    void generate_a_ball(float x, float y, bool resting);
    void generate_ball_delay(eng::Node*, float x, float y) { generate_a_ball(x, y, false); }
    void generate_a_special_ball();

    // --- contacts -----------------------------------------------------------------------
    bool on_contact_begin(eng::PhysicsContact& contact);

    // --- power-ups, stars, effects, pop-ups --------------------------------------------
    void pick_up_power_up(int kind, eng::Node& item);
    void endpowerup_ball(float dt);
    void powerup_cannon(float dt);
    void endpowerup_cannon(float dt);
    void endpowerup_time(float dt);
    void award_stars(eng::Vec2 from, int count);
    void update_star();
    void sync_star(float dt);
    void star_multiplier_timer(float dt);
    void anim_background(float dt);
    void anim_congrats(eng::Node*, int side);
    void create_pop_up();
    void setup_hint_panel(const std::string& picture, const std::string& description, int goal,
                          int kind, const std::array<eng::Color3, 5>& colors);

    // --- screens ----------------------------------------------------------------------
    void remove_layer();

    // --- the run's state ------------------------------------------------------------
    // What the dump, the tests and the players read (endless/run_query.h).
    const RunQuery& query() const override { return *query_; }
    RunState run_state() const { return state_; }
    // 0 no continue offered in this run, 1 offered, 2 used.
    int second_chance_state() const { return second_chance_; }
    // The host's back key (Esc, Android back). In a run it pauses; while paused it
    // resumes; on the home screen it closes the settings panel. True when it was used;
    // false lets the host do its own (nothing here to go back from).
    bool on_back();
    // Pauses a run in play or resumes a paused one; false in any other state.
    bool toggle_pause();
    // The app goes to the background: a running run pauses, so coming back shows the
    // pause screen. Any other state stays as it is (a video being watched, an offer).
    void on_background();

    // Touch entry points (the listener calls them; tests may too). p in scene space.
    bool on_touch_began(eng::Vec2 p);
    void on_touch_moved(eng::Vec2 p);
    void on_touch_ended(eng::Vec2 p);

    // --- state, read by the rules, the tests and the state dump ------------------------
    std::vector<block> blocks;
    std::vector<ball> balls;
    eng::Vec2 center;        // visible centre (cx, cy)
    eng::Size visible;       // visible size
    eng::Vec2 launch_point;  // (cx, cy - 120)
    play::Aim aim;
    play::GuideDots guide_dots;
    play::BallReturns returns;
    play::HitFlashes flashes;
    play::Palette palette;
    int ball_count = 0;
    float base_strength = 0;
    float difficulty = 0;
    int row_counter = 0;
    int continue_countdown = 5;
    int score = 0, best = 0, last = 0;
    int star_count = 0, run_stars = 0, star_multiplier = 1;
    int trying = 0;
    float aim_snapshot = 0;
    int theme_index = 0, deco = 0, ball_index = 0;
    int power = 1, balls_level = 4;
    float speed_factor = 1;
    int blocks_broken = 0, powerups_taken = 0;
    int powerup_ball_on = 0, powerup_cannon_on = 0, powerup_time_on = 0;
    int pop_up = 0;
    std::string particle_frame;

    // Nodes of the screen (see the layout in the .cpp).
    std::shared_ptr<eng::Sprite> dimmer, background, settings_button, sound_button, vibe_button,
        leader_button, pause_button, restart_button, star_icon, help_arc, help_hand, best_badge,
        gift_button, upgrade_button, customize_button, new_badge, challenge_button, info_badge,
        multiplier_button, multiplier_timer, top_panel, title, revive_button, ball_icon,
        cannon_base, cannon, danger_line, danger_zone;
    std::shared_ptr<eng::Label> score_label, star_label, best_label, help_label, paused_label,
        countdown_label, ball_count_label, multiplier_label, rating_label;
    eng::NodePtr block_container, pop_up_panel;

    // Constants of the run.
    static constexpr float kDescentInterval = 2.85f;
    static constexpr float kDifficultyStep = 0.025f;
    static constexpr float kRowBaseY = 92;
    static constexpr float kScorePerDamage = 3.0f;
    static constexpr float kPowerUpDuration = 9.0f;
    // The double-star controls, offsets from the visible centre: the button waits and the
    // timer shows just below the ceiling (cy + 130), the timer parks under it; in a run the
    // timer slides left but stays inside the field, and the balance keeps left of the score.
    static constexpr float kMultiplierButtonY = 116, kTimerParkY = 144, kTimerRunShift = -56;
    static constexpr float kRunStarWidth = 32;
    static constexpr float kHintWidth = 160;  // hints across the field

private:
    bool init();
    void read_profile();
    void build_screen();
    void build_home_buttons();
    void build_hud();
    void build_field();
    void build_cannon();
    void place_starting_balls();
    void schedule_timer(const char* name, void (PhyGameLayer::*fn)(float), float interval);
    // The state machine: true when the state is one of `from`, after the current state's
    // exit step and with state_ = to; false (and one log line) when `event` is dropped.
    bool move_to(RunState to, const char* event, std::initializer_list<RunState> from);
    bool dropped(const char* event) const;  // logs; always false
    void exit_state(RunState leaving, RunState to);
    void stop_run_clock();
    bool run_started() const { return state_ != RunState::Home; }
    void tap_home(eng::Vec2 p);
    void tap_playing(eng::Vec2 p);
    void tap_paused(eng::Vec2 p);
    void tap_offer(eng::Vec2 p);
    void tap_waiting(eng::Vec2 p);
    void poll_mailbox(int value);
    void descent_step();
    void on_death();
    void park_revive_button();
    void make_block(int column, int row, bool powerCell, int starDie, int& budget);
    void add_block_shape(block& b, int index, uint8_t opacity, float scale, float reference,
                         bool started);
    void clear_cells_under_boss(int column, int row);
    void mark_gone(int index);
    int next_live(int index);
    void begin_aim(eng::Vec2 p);
    bool block_rule(eng::Node& ball, eng::Node& blockNode);
    void break_block(block& b, int index);
    void hit_block(block& b, int damage);
    bool pick_up_rule(eng::Node& ball, eng::Node& item);
    void show_rating_message();
    void add_statistics();
    void replace_with_new_game();
    void toggle_settings(bool open);
    void request_continue_video();
    void request_double_star_video();
    void decline_continue();
    void fade_home_screen_out();
    void reveal_blocks();
    void update_ball_count_label();
    void layout_star_group();
    eng::Scene* owning_scene() const;
    play::Launcher launcher();

    std::unique_ptr<RunQuery> query_;
    RunState state_ = RunState::Home;
    int second_chance_ = 0;
    int touch_listener_ = -1;
    int life_cycle_listener_ = -1;
    play::ContactListener contacts_;
    std::string button_sound_;
    std::string firing_sound_;  // "sound/bounce.mp3" or the cohort's sound
    // Room test: indices of squares, circles and hexagons in the order made; a broken one
    // is dropped from the back the next time the test meets it.
    std::vector<int> room_candidates_;
    // Death check: next_live_[i] leads to the first live record at or after i
    // (path-halving), so the oldest eight live records are found in constant time.
    std::vector<int> next_live_;
};
