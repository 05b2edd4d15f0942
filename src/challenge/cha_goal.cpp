/*
 * Decides when a challenge is won or out of time: progress_ counts down for types 1 to 4 and up
 * for types 5 and 6.
 */
#include "challenge/cha_goal.h"

#include <cstdio>

bool ChallengeGoal::block_broken() {
    if (type_ >= 1 && type_ <= 4) return --progress_ <= 0;
    if (type_ == 5) return ++progress_ >= amount_;
    return false;
}

bool ChallengeGoal::cherry_collected() {
    if (type_ != 6) return false;
    return ++progress_ >= amount_;
}

bool ChallengeGoal::tick(float pace) {
    // At pace 0.5 a tick takes off 0.01 s, so the countdown slows with the game.
    time_left_ = static_cast<float>(time_left_ - 0.02 * pace);
    return time_left_ <= 0;
}

std::string ChallengeGoal::counter_text() const {
    char text[32];
    if (has_countdown())
        std::snprintf(text, sizeof text, "%0.2lfs",
                      time_left_ > 0 ? static_cast<double>(time_left_) : 0.0);
    else
        std::snprintf(text, sizeof text, "%d", progress_);
    return text;
}
