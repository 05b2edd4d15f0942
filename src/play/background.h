// The drifting background decorations of a theme, shared by the endless and the challenge
// game. Written against any layer; they only add sprites that remove themselves. (The
// confetti of a celebration is play::congrats_burst.)
#pragma once

#include <array>
#include <string>

#include "platform/engine.h"
#include "platform/node.h"

namespace play {

struct Stage {
    eng::Vec2 center;    // visible centre (cx, cy)
    eng::Size visible;   // visible size
    int themeIndex = 0;  // selected theme - 1 (0: no decorations)
    std::array<eng::Color3, 6> colors{};
};

// One tick of the background animation (every 0.5 s while the theme index is above 0):
// snow, leaves, hearts, flowers or light streaks at z-order 1 on layer. The lrand48()
// draws come in a fixed order (the colour first, also on an empty stage), so a seeded
// run replays exactly.
void anim_background(eng::Engine& engine, eng::Node& layer, const Stage& stage);

}  // namespace play
