#include "input.h"

namespace host {

eng::Vec2 windowToDesign(const eng::Director& d, float px, float py) {
    // The window's pixel size is kept equal to the frame, so the director's own mapping
    // (the one drawing uses) applies as it is.
    return d.pixelToDesign({px, py});
}

}  // namespace host
