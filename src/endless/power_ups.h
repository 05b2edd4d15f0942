// The power-ups of the endless game: a ball that takes the item turns on, for 9 s, big
// balls (kind 1), the cannon's stream of special balls (kind 2) or the held board (kind 3),
// with the tint, banner and cannon rings that show it. A plain part of the game layer; its
// timers run on the layer's scheduler.
#pragma once

#include <functional>

#include "endless/board.h"
#include "endless/run_setup.h"
#include "platform/sprite.h"

class PowerUps {
public:
    static constexpr float kDuration = 9.0f;

    struct Links {
        std::function<bool()> playing;        // the run is in play
        std::function<bool()> over;           // the run has ended
        std::function<void()> hold_board;     // the time power-up starts
        std::function<void()> release_board;  // ... and ends in play
        std::function<void()> fire_special;   // one special ball from the cannon
    };

    PowerUps(eng::Engine& engine, eng::Node& layer, const Board& board, const RunSetup& setup);
    void link(Links links) { links_ = std::move(links); }
    void set_cannon(std::shared_ptr<eng::Sprite> cannon, std::shared_ptr<eng::Sprite> base);

    // A ball took the item of `kind` (1 ... 3).
    void pick_up(int kind, eng::Node& item);
    // Whether the power-up of `kind` runs now (a running one lets its item be).
    bool active(int kind) const;
    bool ball_on() const { return ball_on_ == 1; }
    bool cannon_on() const { return cannon_on_ == 1; }
    bool time_on() const { return time_on_ == 1; }
    int taken() const { return taken_; }

    // The run's clock stops and goes on: the cannon's stream with it.
    void pause_cannon();
    void resume_cannon();
    // The run is over: every power-up timer stops.
    void stop();

    // --- set-ups for tests (the game never calls this) --------------------------------
    void set_taken(int n) { taken_ = n; }

private:
    void end_ball();
    void end_cannon();
    void end_time();

    eng::Engine& engine_;
    eng::Node& layer_;
    const Board& board_;
    const RunSetup& setup_;
    Links links_;
    std::shared_ptr<eng::Sprite> cannon_, cannon_base_;
    int ball_on_ = 0, cannon_on_ = 0, time_on_ = 0;
    int taken_ = 0;
};
