// The two decorative effects a game layer carries: the drifting background decorations of
// a theme and the confetti burst of a celebration. Written against any layer so both game
// modes can use them; they only add sprites that remove themselves.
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

// 51 confetti pieces at z-order 6000 on layer, from beyond the left edge (side 0) or the
// right edge (any other side).
void anim_congrats(eng::Engine& engine, eng::Node& layer, const Stage& stage, int side);

}  // namespace fx
