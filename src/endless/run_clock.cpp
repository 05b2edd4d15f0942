// The run's clock: descent, difficulty and the death check.
#include "endless/run_clock.h"

#include <algorithm>

#include "platform/action.h"

using eng::Vec2;
namespace act = eng::act;

RunClock::RunClock(eng::Engine& engine, eng::Node& layer, Board& board, const RunSetup& setup)
    : engine_(engine), layer_(layer), board_(board), setup_(setup) {}

// Both nodes must be in place before the first check_death that warns, since it starts the fades
// on them directly.
void RunClock::set_marks(eng::NodePtr dangerLine, eng::NodePtr dangerZone) {
    danger_line_ = std::move(dangerLine);
    danger_zone_ = std::move(dangerZone);
}

void RunClock::start() {
    descent_step();
    layer_.schedule(
        "move_block_row", [this](float) { move_block_row(); }, kDescentInterval);
    run_difficulty();
    watch_death();
}

void RunClock::restart_descent() {
    descent_step();
    board_.generate_row();
    layer_.schedule(
        "move_block_row", [this](float) { move_block_row(); }, kDescentInterval);
    watch_death();
}

void RunClock::run_difficulty() {
    layer_.schedule(
        "difficulty_increase",
        [this](float) {
            // Adds to the present value, so a pause keeps what was gained. With power 4 and a
            // speed factor of 1.5, a call adds 4 * 0.025 * 1.5 = 0.15.
            difficulty_ = difficulty_ +
                          static_cast<float>(setup_.power) * kDifficultyStep * setup_.speed_factor;
        },
        1.0f);
}

void RunClock::watch_death() {
    layer_.schedule(
        "check_death", [this](float) { check_death(); }, 0.5f);
}

void RunClock::stop_descent() {
    board_.hold();
    layer_.unschedule("move_block_row");
}

void RunClock::stop_watch() {
    layer_.unschedule("difficulty_increase");
    layer_.unschedule("check_death");
}

// The difficulty_increase timer is left alone here, so the difficulty keeps rising while the board
// is held.
void RunClock::hold_for_time() {
    board_.hold();
    layer_.unschedule("move_block_row");
    layer_.unschedule("check_death");
}

void RunClock::descent_step() {
    // Physics slows with the frame rate, so the slide shrinks too: at 30 fps m is 0.5 and the
    // board drops 12.5 units; at 60 fps or more it drops the full 25.
    double m = std::min(1.0, engine_.director().frameRate() / 60.0);
    board_.slide(kDescentInterval, {0, static_cast<float>(-25 * m)});
}

void RunClock::move_block_row() {
    descent_step();
    board_.generate_row();
    board_.generate_row();
}

void RunClock::check_death() {
    if (!links_.playing()) {
        links_.dropped();  // its timer belongs to play; only a direct call lands here
        return;
    }
    Board::Danger danger = board_.check_danger(setup_.center.y);
    if (danger.warn) {
        // Up and down take 0.5 s together, the death timer's interval, so one blink has run out
        // when the next check may start another.
        danger_line_->runAction(act::sequence({act::fadeTo(0.25f, 255), act::fadeTo(0.25f, 0)}));
        danger_zone_->runAction(act::sequence({act::fadeTo(0.25f, 24), act::fadeTo(0.25f, 0)}));
    }
    if (danger.dead) links_.died();
}
