// The fill of a rounded progress bar ("step_rect.png" on a back of the same picture).
#pragma once

#include "platform/sprite.h"

namespace screen {

// Scales `fill` to (sx, sy), except that a fill narrower than it is tall also shrinks in
// height to its width: a squeezed rounded picture keeps square corners at full height,
// which stick out of the back's round end at small fractions (6 / 144).
void set_bar_fill(eng::Sprite& fill, float sx, float sy);

}  // namespace screen
