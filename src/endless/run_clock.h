// The clock of a run in play: the board's descent (a row step every 2.85 s), the rising
// difficulty, and the death check against the danger line. Its timers run on the layer's
// scheduler under their own names; the layer starts and stops them from its state steps.
#pragma once

#include <functional>

#include "endless/board.h"
#include "endless/run_setup.h"

class RunClock {
public:
    static constexpr float kDescentInterval = 2.85f;
    static constexpr float kDifficultyStep = 0.025f;

    struct Links {
        std::function<bool()> playing;  // the death check acts only in play
        std::function<void()> died;     // a block reached the death line
        std::function<void()> dropped;  // a death check out of play (logs)
    };

    RunClock(eng::Engine& engine, eng::Node& layer, Board& board, const RunSetup& setup);
    void link(Links links) { links_ = std::move(links); }
    // A new run: the difficulty starts from the setup's base strength.
    void reset() { difficulty_ = setup_.base_strength; }
    // The lines the death check lights (the static field's).
    void set_marks(eng::NodePtr dangerLine, eng::NodePtr dangerZone);

    // The start of play: the first descent step, and the descent, difficulty and death
    // timers.
    void start();
    // The descent goes on after a hold (a resume, the end of the time power-up): one step,
    // one row, and the descent and death timers again.
    void restart_descent();
    void run_difficulty();  // the difficulty timer
    void watch_death();     // the death-check timer
    // The descent stops where it is (its step and its timer).
    void stop_descent();
    // The difficulty and death timers stop.
    void stop_watch();
    // The time power-up holds the board: no descent and no death check until it ends.
    void hold_for_time();

    // One death check (its timer calls it every 0.5 s).
    void check_death();

    float difficulty() const { return difficulty_; }
    // The danger line and zone (for tests).
    const eng::NodePtr& danger_line() const { return danger_line_; }

    // --- set-ups for tests (the game never calls this) --------------------------------
    void set_difficulty(float d) { difficulty_ = d; }

private:
    void descent_step();
    void move_block_row();

    eng::Engine& engine_;
    eng::Node& layer_;
    Board& board_;
    const RunSetup& setup_;
    Links links_;
    eng::NodePtr danger_line_, danger_zone_;
    float difficulty_ = 0;
};
