// What the endless game lets others read (the state dump, the tests, the built-in players):
// where its run stands, its counters, and where to touch it. The game layer implements it;
// readers find it with query::find<RunQuery>(scene) and never see the layer's members.
//
// Controls: "pop_up" (the unlock announcement, tapped away), "revive" and "skip" (the
// continue offer; revive is live only once it has slid in; "skip" is also the pause
// screen's way back), "pause" and "restart" (the run's corner buttons), "multiplier" (the
// double-star video, while it is offered), and the home
// screen's "customize", "gift", "challenge", "upgrade", "settings", and the settings
// panel's "sound" and "vibe" (live only on the home screen).
#pragma once

#include <vector>

#include "shell/screen_query.h"

// Where a run stands. Every touch, timer, background event and video result is checked
// against it: one that does not belong to the state is dropped with one log line. Each
// state's entry and exit steps own its timers and its buttons.
enum class RunState {
    Home,             // the home screen; the first touch on the field starts the run
    Playing,          // physics, descent, difficulty and the death check run
    Paused,           // the player's pause (also when the app went to the background)
    ContinueOffer,    // first death: the revive button and its countdown
    WaitingForVideo,  // the continue video was asked for; its result comes by the mailbox
    GameOver,         // the result is recorded (once); the upgrade screen follows
    HandedOver,       // another screen took over; nothing of this run happens any more
};
const char* run_state_name(RunState state);

class RunQuery : public query::ScreenQuery {
public:
    virtual RunState run_state() const = 0;
    // The run has ended: its result is recorded (the upgrade screen may lie over it).
    bool run_over() const {
        return run_state() == RunState::GameOver || run_state() == RunState::HandedOver;
    }
    // 0 no continue offered in this run, 1 offered, 2 used.
    virtual int second_chance_state() const = 0;
    virtual int score() const = 0;
    virtual int ball_count() const = 0;
    virtual int blocks_broken() const = 0;

    // Geometry, in the layer's own space (design units).
    virtual eng::Vec2 center() const = 0;        // the visible centre
    virtual eng::Size visible() const = 0;       // the visible size
    virtual eng::Vec2 launch_point() const = 0;  // where balls leave the cannon
    virtual float cannon_angle() const = 0;      // degrees from straight up; 0 with no cannon
    // The centres of the blocks on the board that are showing, in drawing order.
    virtual std::vector<eng::Vec2> shown_blocks() const = 0;
    // A point of the layer's space in scene space, where a finger touches it.
    virtual eng::Vec2 to_world(eng::Vec2 p) const = 0;
};
