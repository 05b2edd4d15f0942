#include "app/desktop/input.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(WindowInput, PixelsBecomeSceneUnits) {
    struct Case {
        float fw, fh;  // frame in pixels
        float px, py;  // window pixel, y down
        float x, y;    // expected scene point
    };
    const Case cases[] = {
        {1080, 1920, 0, 1920, 150, 0},      // bottom-left corner = visible origin
        {1080, 1920, 540, 960, 240, 160},   // centre
        {1080, 1920, 1080, 0, 330, 320},    // top-right corner
        {432, 768, 216, 384, 240, 160},     // the default window, same centre
        {1080, 2340, 540, 0, 292.5f, 390},  // a tall phone: 180 x 390 visible
    };
    for (const Case& c : cases) {
        eng::Director d;
        d.setFrameSize(c.fw, c.fh);
        float f = c.fw / c.fh < 0.5622f ? 0.5625f / (c.fw / c.fh) : 1;
        d.setDesignResolution(480 * f, 320 * f, eng::ResolutionPolicy::NoBorder);
        eng::Vec2 p = windowToDesign(d, c.px, c.py);
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.fw << "x" << c.fh;
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.fw << "x" << c.fh;
    }
}

}  // namespace
}  // namespace host
