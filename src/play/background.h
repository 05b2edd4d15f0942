// The drifting background decorations of a theme in the challenge game. Written against
// any layer; they only add sprites that remove themselves. (The confetti of a celebration
// is play::congrats_burst, shared with the endless game.)
#pragma once

#include <array>
#include <string>

#include "platform/engine.h"
#include "platform/node.h"

namespace fx {

struct Stage {
    eng::Vec2 center;    // visible centre (cx, cy)
    eng::Size visible;   // visible size
    int themeIndex = 0;  // selected theme - 1
    std::array<eng::Color3, 6> colors{};
};

// One tick of the background animation (every 0.5 s while the theme index is above 0):
// snow, leaves, hearts, flowers or light streaks at z-order 1 on layer.
void anim_background(eng::Engine& engine, eng::Node& layer, const Stage& stage);

}  // namespace fx
