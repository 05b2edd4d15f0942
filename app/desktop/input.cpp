#include "input.h"

namespace host {

eng::Vec2 windowToDesign(const eng::Director& d, float px, float py) {
    float scale = d.screenScale() > 0 ? d.screenScale() : 1;
    eng::Vec2 origin = d.visibleOrigin();
    return {origin.x + px / scale, origin.y + (d.frameSize().height - py) / scale};
}

}  // namespace host
