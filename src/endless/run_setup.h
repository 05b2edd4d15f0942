// What a run is made of, read once from the profile when the layer is built: the visible
// area, the ball and theme in use, the upgrade levels and what they make of the blocks'
// strength, and the balances the HUD starts from. The parts of the layer read it; only
// the layer writes it (once, and a benchmark's extra starting balls).
#pragma once

#include <string>

#include "platform/engine.h"
#include "play/play_rules.h"

struct RunSetup {
    eng::Vec2 center;        // visible centre (cx, cy)
    eng::Size visible;       // visible size
    eng::Vec2 launch_point;  // (cx, cy - 120)
    int best = 0, last = 0;
    int trying = 0;  // a lent ball or theme: the run starts at once
    int theme_index = 0, deco = 0, ball_index = 0;
    play::Palette palette;
    std::string particle_frame;
    int power = 1, balls_level = 4;
    float speed_factor = 1;
    float base_strength = 0;  // the difficulty a run starts from
    int star_count = 0, star_multiplier = 1;
};

// Reads the profile (and clears a lent ball or theme, and a double-star bonus that ran
// out, as it goes).
RunSetup read_run_setup(eng::Engine& engine, eng::Vec2 center, eng::Size visible);
