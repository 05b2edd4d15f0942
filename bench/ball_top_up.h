// The profile caps the starting balls at the upgrade screen's last level. The benchmarks
// play crowds past it (200 to 5,000 balls): when a game layer has just been made, they
// add the rest where the game put its own starting balls, in the same state.
#pragma once

#include "endless/phy_game_layer.h"

namespace bench {

// Brings a fresh layer's starting balls up to `wanted`; a layer already brought up, or
// asking for as many, is left alone, so it may be called after every frame.
inline void topUpBalls(PhyGameLayer& l, int wanted) {
    l.add_starting_balls(wanted);
}

}  // namespace bench
