// The sprites of a block, built the same way in both modes: the main shape, its hit flash,
// the decoration of the ball style, the static body and the endless turn of a hexagon;
// and the small ball shown inside a circle block. Each caller states what differs in a
// BlockLook (the endless game builds its rows hidden until the first touch; a challenge
// colours the glowing edge against the ball count).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/engine.h"
#include "platform/sprite.h"
#include "play/play_rules.h"

namespace play {

struct BlockLook {
    int kind = kKindSquare;   // kKindSquare ... kKindHexagon
    int deco = 0;             // decoration style of the selected ball (shape_frame)
    int hits = 1;             // the number the colour is taken from
    int tag = kTagBlockBase;  // kTagBlockBase + index of the record
    float scale = 0.75f;
    uint8_t opacity = 255;        // of the main sprite
    float reference = 1;          // colour reference of the main sprite (block_color)
    float edgeReference = 1;      // colour reference of the glowing edge (decoration 5)
    bool decorationShows = true;  // false: the decoration waits at opacity 0
};

struct BlockSprites {
    std::shared_ptr<eng::Sprite> main;     // in the container at z-order 100, tagged
    std::shared_ptr<eng::Sprite> flash;    // child of main at -10, opacity 0
    std::shared_ptr<eng::Sprite> outline;  // child of main at 1, or null (no decoration)
};

// Builds the sprites of a block centred at `at` and adds the main one to container. The
// main sprite carries the block's static body.
BlockSprites make_block_sprites(eng::Engine& engine, eng::Node& container, eng::Vec2 at,
                                const BlockLook& look, const Palette& palette);

struct BonusBall {
    std::shared_ptr<eng::Sprite> ball;  // "ball<ballIndex>.png" in the container at 109
    std::shared_ptr<eng::Sprite> ring;  // its dark ring, child of ball at -1
};

// The ball inside a circle block centred at blockAt, at the given opacity.
BonusBall make_bonus_ball(eng::Engine& engine, eng::Node& container, eng::Vec2 blockAt,
                          int ballIndex, uint8_t opacity);

}  // namespace play
