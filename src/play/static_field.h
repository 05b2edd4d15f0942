// The walled field and the cannon both game modes play with: ceiling, floor halves and
// walls (static boxes that follow their sprites' scale), the floor cover, the two warning
// pieces of the death check, and the cannon base with its rings and barrel. The layer
// owns every node; these builders only make, place and add them. Positions are in the
// layer's space, in design units, from the visible centre.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/node.h"
#include "platform/sprite.h"

namespace play {

// What differs between the modes' fields.
struct FieldLook {
    float ceiling_thickness = 1;    // y scale of the ceiling; the challenge ceiling is 3
    float warning_anchor_y = 0.5f;  // the challenge hangs its warning pieces from their top
};

struct FieldPieces {
    std::shared_ptr<eng::Sprite> danger_line, danger_zone;  // both at opacity 0
};

// Adds the field around the visible centre c: ceiling (tag 2) at cy + 130, floor halves
// (3, 4) at cy - 120 with a 1-unit gap at cx, walls (5, 6) at cx -+ 90, the floor cover
// and the warning pieces at cy - 97.
FieldPieces build_static_field(eng::Node& layer, eng::Vec2 c, const FieldLook& look = {});

// What differs between the modes' cannons.
struct CannonLook {
    const char* base_color = "000000";
    uint8_t base_opacity = 128;
    bool shadow = true;  // the soft oval under the endless base
    int ring_z = -4;     // the 1.125 ring; the 1.2 ring sits one below it
    int barrel_z = -8;   // the barrel; its rim sits one below it
};

struct CannonPieces {
    std::shared_ptr<eng::Sprite> base, barrel;  // the barrel is a child of the base
};

// Adds the cannon base at the launch point (tag 10, z 90, a static box of 0.25 x 0.5 of
// its frame) with its rings and the barrel, which points straight up.
CannonPieces build_cannon(eng::Node& layer, eng::Vec2 launch, const CannonLook& look = {});

}  // namespace play
