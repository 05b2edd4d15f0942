// From window pixels to the design units of the scene.
#pragma once

#include "platform/director.h"

namespace host {

// A point in window pixels (origin top-left, y down) as a point of the scene (design
// units, origin bottom-left), through the director's geometry: the frame shows exactly
// the visible area, scaled by the screen scale.
eng::Vec2 windowToDesign(const eng::Director& d, float px, float py);

}  // namespace host
