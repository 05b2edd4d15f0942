// The goal of a challenge and its counter, by type: 1 ... 4 break every block (4 against a
// countdown), 5 break `amount` blocks, 6 collect `amount` cherries against a countdown, 3
// with the special-ball cannon; any other type has no goal. The counter says where the
// goal stands; the game asks it what a break, a cherry or a tick of the clock decides.
#pragma once

#include <string>

class ChallengeGoal {
public:
    ChallengeGoal() = default;
    ChallengeGoal(int type, int amount, float seconds)
        : type_(type), amount_(amount), time_left_(seconds) {}

    int type() const { return type_; }
    int amount() const { return amount_; }
    // Blocks left (types 1 ... 4), blocks broken (5) or cherries collected (6).
    int progress() const { return progress_; }
    float time_left() const { return time_left_; }
    bool has_countdown() const { return type_ == 4 || type_ == 6; }
    bool has_cannon() const { return type_ == 3; }
    bool shows_counter() const { return type_ == 5; }
    // Blocks under the loss line lose (every type without a countdown).
    bool watches_the_line() const { return !has_countdown(); }

    // A block was laid (it is one more to break for types 1 ... 4).
    void block_laid() {
        if (type_ >= 1 && type_ <= 4) ++progress_;
    }
    // A block breaks: true when that wins.
    bool block_broken();
    // A cherry is collected: true when that wins.
    bool cherry_collected();
    // One tick of the countdown (0.02 s at pace 1): true when the time is up.
    bool tick(float pace);
    // "1.23s" for the countdown (never negative), the count for the break counter.
    std::string counter_text() const;

    // --- set-ups for tests (the game never calls these) -------------------------------
    void set_time_left_for_test(float seconds) { time_left_ = seconds; }

private:
    int type_ = 0, amount_ = 0;
    int progress_ = 0;
    float time_left_ = 0;
};
