// The endless game: the home screen and the playing field in one layer. The layer owns its
// parts (plain objects whose nodes hang under it) and wires them together:
//   HomeScreen     the home screen's buttons, settings panel and unlock announcements
//   Hud            dimmer, score, stars and the double-star bonus, pause, help, ball count
//   Board          the block container and its records, the balls, what a ball does to a block
//   RunClock       descent, difficulty and the death check
//   ContinueOffer  the revive button and its countdown
//   PowerUps       big balls, the special-ball cannon, the held board
// It keeps the run's state machine (RunState): each transition runs the exit step of the
// state it leaves, and each state's entry and exit decide which parts run. The cannon, the
// aim and the static field are the layer's own, as are the contacts and the touches.
//
// Life: create() builds the home screen; the caller adds the layer to the root scene with
// tag 1 at z-order 100 (the contact listener joins the scene's physics world when the
// layer enters it). The first touch on the field starts the run; a new run is a new layer.
// Everything runs on the main thread, from timers, touches, contacts and action ends.
//
// Others read the run through its query (endless/run_query.h); tests of a part's rules
// read the part through its const interface.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "endless/board.h"
#include "endless/continue_offer.h"
#include "endless/home_screen.h"
#include "endless/hud.h"
#include "endless/power_ups.h"
#include "endless/run_clock.h"
#include "endless/run_query.h"
#include "endless/run_setup.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "play/play_rules.h"
#include "shell/rewarded_video.h"

class PhyGameLayer;
// The layer's query (run_query.cpp).
std::unique_ptr<RunQuery> make_run_query(const PhyGameLayer& game);

class PhyGameLayer : public eng::Layer, public query::Readable {
public:
    // Builds the layer and its home screen; nullptr when the layer cannot be set up.
    static std::shared_ptr<PhyGameLayer> create(eng::Engine& engine);
    explicit PhyGameLayer(eng::Engine& engine);
    ~PhyGameLayer() override;
    std::string className() const override { return "PhyGameLayer"; }
    void onEnter() override;
    void onExit() override;

    // --- the run's state ------------------------------------------------------------
    // What the dump, the tests and the players read (endless/run_query.h).
    const RunQuery& query() const override { return *query_; }
    RunState run_state() const { return state_; }
    // 0 no continue offered in this run, 1 offered, 2 used.
    int second_chance_state() const { return second_chance_; }

    // --- transitions (the touches, timers and videos call them; tests may too) --------
    void start_game();
    void pause_game(int offer);  // 0 the player's pause, 1 the continue offer
    void resume_game(int delayed);
    void second_chance();
    void end_game();
    void check_death(float dt);
    // Another screen takes over: the run is handed over and the layer leaves the scene.
    void remove_layer();

    // --- input: touches (scene space), contacts, keys and the app's life -------------
    bool on_touch_began(eng::Vec2 p);
    void on_touch_moved(eng::Vec2 p);
    void on_touch_ended(eng::Vec2 p);
    bool on_contact_begin(eng::PhysicsContact& contact);
    // The host's back key (Esc, Android back): an unlock announcement goes as a tap on it
    // would; in a run it pauses; while paused it resumes; on the home screen it closes the
    // settings panel. True when it was used; false lets the host do its own (nothing here
    // to go back from).
    bool onBack() override;
    // The pause key pauses a running run and resumes one the player paused.
    bool onPauseToggle() override;
    // The host's sound key: the settings panel's sound switch, flipped.
    bool onSoundToggle() override;
    // Pauses a run in play or resumes a paused one; false in any other state.
    bool toggle_pause();
    // The app goes to the background: a running run pauses, so coming back shows the
    // pause screen. Any other state stays as it is (a video being watched, an offer).
    void on_background();

    // --- the parts, read ---------------------------------------------------------------
    const RunSetup& setup() const { return setup_; }
    const Board& board() const { return board_; }
    const RunClock& run_clock() const { return clock_; }
    const Hud& hud() const { return hud_; }
    const HomeScreen& home_screen() const { return home_; }
    const ContinueOffer& continue_offer() const { return offer_; }
    const PowerUps& power_ups() const { return power_ups_; }
    const std::shared_ptr<eng::Sprite>& barrel() const { return cannon_; }  // the cannon
    const std::shared_ptr<eng::Sprite>& cannon_base() const { return cannon_base_; }
    const play::GuideDots& guide_dots() const { return guide_dots_; }
    float aim_snapshot() const { return aim_snapshot_; }

    // --- set-ups for tests and benchmarks (the game never calls these) ----------------
    // The profile caps the starting balls; a benchmark plays more. On a fresh layer, adds
    // starting balls where the game puts its own, in the same state, up to `wanted`.
    void add_starting_balls(int wanted);
    Board& board_for_test() { return board_; }
    RunClock& run_clock_for_test() { return clock_; }
    PowerUps& power_ups_for_test() { return power_ups_; }
    Hud& hud_for_test() { return hud_; }
    RunSetup& setup_for_test() { return setup_; }

    // --- single steps of the game, public for the tests that take them one at a time ---
    void shift_cannon_angle(float angle);  // the cannon and guide dots at this aim
    void pick_up_power_up(int kind, eng::Node& item) { power_ups_.pick_up(kind, item); }
    void award_stars(eng::Vec2 from, int count) { hud_.award_stars(from, count); }
    void anim_background(float dt);            // one tick of the themed background
    void anim_congrats(eng::Node*, int side);  // one burst of confetti

private:
    bool back_in_state();  // the back key in the run's state (onBack)
    bool init();
    void build_screen();
    void build_field();
    void build_cannon();
    void place_starting_balls();
    void link_parts();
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
    void check_continue_timer(float dt);
    void poll_mailbox(int value);
    void on_death();
    void begin_aim(eng::Vec2 p);
    void hand_over_to(const std::shared_ptr<eng::Layer>& next);
    void add_statistics();
    void show_upgrade_layer();
    void replace_with_new_game();
    void request_continue_video();
    void request_double_star_video();
    void check_star_video(float dt);
    void decline_continue();
    void physics_update(float dt);
    void resume_physics();
    void fire_special_ball();
    eng::Scene* owning_scene() const;
    play::Launcher launcher();

    std::unique_ptr<RunQuery> query_;
    RunState state_ = RunState::Home;
    int second_chance_ = 0;
    int touch_listener_ = -1;
    int life_cycle_listener_ = -1;
    play::ContactListener contacts_;
    std::string firing_sound_;  // "sound/bounce.mp3" or the cohort's sound
    float aim_snapshot_ = 0;

    RunSetup setup_;
    Board board_;
    RunClock clock_;
    Hud hud_;
    HomeScreen home_;
    ContinueOffer offer_;
    PowerUps power_ups_;
    rewarded::StarVideoWatch star_video_;  // a star video asked for on the screen left

    // The field and the cannon.
    play::Aim aim_;
    play::GuideDots guide_dots_;
    play::BallReturns returns_;
    play::HitFlashes flashes_;
    std::shared_ptr<eng::Sprite> background_, top_panel_, cannon_base_, cannon_, danger_line_,
        danger_zone_;
};
