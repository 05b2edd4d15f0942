// The decorative effects of the endless game: the themed background and the bursts that
// celebrate a good run.
#include "endless/phy_game_layer.h"
#include "play/background.h"

void PhyGameLayer::anim_background(float) {
    play::anim_background(
        engine(), *this,
        {setup_.center, setup_.visible, setup_.theme_index, setup_.palette.colors});
}

void PhyGameLayer::anim_congrats(eng::Node*, int side) {
    play::congrats_burst(engine(), *this, setup_.center, setup_.visible, side);
}
