// What the challenge game lets others read (the state dump, the tests, the built-in
// players): where its game stands, the challenge it plays, the field a ball flies through,
// and where to touch it. The game layer implements it; readers find it with
// query::find<ChaGameQuery>(scene) and never see the layer's members.
//
// Controls: "back" (leaves a game once play has started), "close" (the result panel's close
// mark, live once the panel takes touches) and "retry" (the lost panel's retry area).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "shell/screen_query.h"

// Where a challenge stands. Touches, timers, contacts, the background event and the back
// key are checked against it; one that does not belong to the state is dropped with one
// log line. A challenge ends once, won or lost.
enum class ChallengeState {
    Ready,       // laid out, before the first touch (the type-3 cannon and the countdown
                 // of types 4 and 6 already run)
    Playing,     // the rows descend and the bottom line is checked
    Paused,      // the app went to the background or the back key was pressed
    Won,         // the result panel, reward paid
    Lost,        // the result panel with the retry
    HandedOver,  // the selection screen or a retry took over
};
const char* challenge_state_name(ChallengeState state);

class ChaGameQuery : public query::ScreenQuery {
public:
    // Something on the field a ball can still hit.
    struct Block {
        enum class Shape { Square, Circle, Triangle, Hexagon, Cherry } shape;
        eng::Vec2 at;    // its centre, in the layer's space
        eng::Size size;  // as drawn (content size times scale)
        int hits = 0;    // the number it shows
    };
    // A ball fired along an angle: where it leaves the cannon and its first velocity.
    struct Shot {
        eng::Vec2 from, velocity;
    };

    virtual ChallengeState run_state() const = 0;
    // The game has begun (the first touch came, or the game is over).
    virtual bool started() const = 0;
    // The game is decided (the result panel shows, or the layer has handed over after it).
    virtual bool over() const = 0;
    virtual int challenge_number() const = 0;  // the catalogue entry played
    virtual int type() const = 0;              // the challenge's type, which names its goal
    // Rows the board descends a step (0: it stands still), and the seconds between steps.
    virtual int descent_speed() const = 0;
    virtual float descent_interval() const = 0;

    // The blocks and cherries on the board that a ball can still hit, in board order.
    virtual std::vector<Block> blocks() const = 0;
    // The radius the balls are drawn with; none before the first ball is on the field.
    virtual std::optional<float> ball_radius() const = 0;
    virtual Shot shot(float angle) const = 0;

    // Geometry, in the layer's own space (design units).
    virtual eng::Vec2 center() const = 0;        // the visible centre
    virtual eng::Vec2 launch_point() const = 0;  // where balls leave the cannon
    virtual float cannon_angle() const = 0;      // degrees from straight up; 0 with no cannon
    // A point of the layer's space in scene space, where a finger touches it.
    virtual eng::Vec2 to_world(eng::Vec2 p) const = 0;
};

class ChaGameLayer;
// The layer's query (cha_game_query.cpp).
std::unique_ptr<ChaGameQuery> make_cha_game_query(const ChaGameLayer& game);
