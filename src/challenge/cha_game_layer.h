// The challenge game: one attempt at one challenge. The layer reads the entry named by
// "challenge_level" and its level file (ChallengeSetup), lays the whole level at once on the
// board core both modes share (ChallengeBoard), then runs the shared ball cycle (aiming,
// firing, re-firing, contacts) with speed factor 1. The goal of the challenge's type
// (ChallengeGoal) decides it; the result panel (ResultPanel) pays the reward and leads back
// to the selection or to a retry. The HUD (ChallengeHud) shows the rest.
//
// The layer keeps the state machine (ChallengeState) and wires the parts; none of them
// reads another. Readers use the query or the parts' const getters; tests that must set a
// game up use the calls marked _for_test.
//
// Life: create() builds it; the caller adds it to the root scene (which owns the physics
// world) with tag 10002 at z-order 100. It leaves by building the selection screen or a
// fresh copy of itself, adding it to its parent and removing itself. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "challenge/cha_board.h"
#include "challenge/cha_game_query.h"
#include "challenge/cha_goal.h"
#include "challenge/cha_hud.h"
#include "challenge/cha_result.h"
#include "challenge/cha_setup.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/sprite.h"
#include "play/background.h"
#include "play/play_rules.h"

class ChaGameLayer : public eng::Layer, public query::Readable {
public:
    static constexpr int kSpeedFactor = 1;
    static constexpr float kDescentInterval = 3.0f;

    static std::shared_ptr<ChaGameLayer> create(eng::Engine& engine);
    explicit ChaGameLayer(eng::Engine& engine);
    ~ChaGameLayer() override;
    std::string className() const override { return "ChaGameLayer"; }
    void onEnter() override;
    void onExit() override;
    // The host's back key: in play it pauses, while paused it resumes; before the first
    // touch, and on a result panel that can be left, it goes back to the selection. True
    // when it was used.
    bool onBack() override;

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

    // The parts, for reading.
    const ChallengeSetup& setup() const { return setup_; }
    const ChallengeBoard& board() const { return board_; }
    const ChallengeGoal& goal() const { return goal_; }
    const ChallengeHud& hud() const { return hud_; }
    const ResultPanel& result() const { return result_; }
    eng::Node* cannon() const { return cannon_.get(); }

    // --- entry points: the listeners call them; tests may too ----------------------------
    // Touches, p in scene space.
    bool on_touch_began(eng::Vec2 p);
    void on_touch_moved(eng::Vec2 p);
    void on_touch_ended(eng::Vec2 p);
    bool on_contact_begin(eng::PhysicsContact& contact);
    // The app goes to the background: a game whose clock runs pauses.
    void on_background();
    void pause_game();
    void resume_game();
    // The timers' steps.
    void check_death(float dt);
    void challenge_timer(float dt);

    // --- set-ups for tests (the game never calls these) ---------------------------------
    ChallengeBoard& board_for_test() { return board_; }
    ChallengeGoal& goal_for_test() { return goal_; }
    void start_game_for_test() { start_game(); }
    void end_game_for_test(bool won) { end_game(won ? 1 : 0); }

private:
    bool init();
    void build_screen();
    void build_field();
    void build_cannon();
    void link_parts();
    void start_game();
    void end_game(int won);
    void show_won();
    void fly_star();
    void update_star();
    void move_block_row(float dt);
    void physics_update(float dt);
    void shift_cannon_angle(float angle);
    void generate_ball_delay(float x, float y);
    void powerup_cannon(float dt);
    void anim_background(float dt);
    void anim_congrats(int side);
    bool cherry_rule(eng::Node& item);
    void on_block_breaking();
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

    std::unique_ptr<ChaGameQuery> query_;
    ChallengeSetup setup_;
    ChallengeBoard board_;
    ChallengeGoal goal_;
    ChallengeHud hud_;
    ResultPanel result_;
    play::Aim aim_;
    play::GuideDots guide_dots_;
    std::shared_ptr<eng::Sprite> cannon_base_, cannon_, danger_line_, danger_zone_;

    ChallengeState state_ = ChallengeState::Ready;
    ChallengeState paused_from_ = ChallengeState::Ready;
    bool decided_ = false;
    int touch_listener_ = -1;
    int life_cycle_listener_ = -1;
    play::ContactListener contacts_;
    bool reward_pending_ = false;  // a won reward not yet added to "star"
};
