/*
 * Scales a bar's fill, limiting its drawn height to its drawn width.
 */
#include "shell/bar_fill.h"

#include <algorithm>

namespace screen {

void set_bar_fill(eng::Sprite& fill, float sx, float sy) {
    eng::Size s = fill.contentSize();
    float width = sx * s.width, height = sy * s.height;
    // For a 144 x 12 picture at sx 6 / 144, width is 6 and sy drops from 1 to 0.5. A negative
    // width gives 0, and a zero height skips the division.
    if (s.height > 0 && width < height) sy = std::max(0.0f, width) / s.height;
    fill.setScale(sx, sy);
}

}  // namespace screen
