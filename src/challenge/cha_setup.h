// What one attempt at a challenge is, read once when the game is made: the catalogue entry
// named by "challenge_level" and its level file, the tier it plays for and what that scales,
// and the player's ball and theme. Nothing in it changes during the game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "challenge/level_file.h"
#include "platform/engine.h"
#include "play/play_rules.h"

struct ChallengeSetup {
    int challenge_number = 0;  // k
    challenge::Definition def;
    int type = 0, goal_amount = 0;
    float seconds = 0;  // the countdown of types 4 and 6
    int tier = 0;
    int reward = 0;
    float multiplier = 0;             // m after tier scaling (the colour scale)
    int64_t strength_hundredths = 0;  // m after tier scaling, exact (block strength)
    int row_shift = 0, descent_speed = 0, starting_balls = 1;
    std::string goal_text;
    std::vector<challenge::Row> rows;

    int theme_index = 0, deco = 0, ball_index = 0;
    std::string particle_frame;
    play::Palette palette;

    eng::Vec2 center, launch_point;
    eng::Size visible;

    // Reads the profile, the catalogue and the level file of `engine` (a missing entry or
    // theme is logged and leaves its defaults). center and visible: the visible area.
    static ChallengeSetup read(eng::Engine& engine, eng::Vec2 center, eng::Size visible);
};
