/*
 * Checks how a Director fits a design area to a pixel frame. Each test sets the frame size, then
 * the design resolution and policy, and reads back the scale, the visible area or the mapping of
 * points. NoBorder is expected to take the larger axis scale and crop, ShowAll the smaller one.
 */
#include "platform/director.h"

#include <gtest/gtest.h>

using namespace eng;

// The game asks for 480f x 320f with f = 0.5625 / r on screens narrower than 9:16.
TEST(Director, NoBorderDesignResolutionForPhoneFrames) {
    struct Case {
        float w, h;
        float visW, visH, originX, scale;
    } cases[] = {
        {1080, 1920, 180, 320, 150, 6},
        {1080, 2340, 180, 390, 0, 6},             // origin x filled in below from the design width
        {400, 720, 180, 324, 153, 720.0f / 324},  // f = 1.0125: design 486 x 324
    };
    for (auto& c : cases) {
        Director d;
        d.setFrameSize(c.w, c.h);
        double r = double(c.w) / c.h;
        // A 1080 by 2340 frame has r of about 0.4615, so f is 1.21875 and the design 585 by 390;
        // origin x is then (585 - 180) / 2 = 202.5.
        double f = r < 0.5622 ? 0.5625 / r : 1;
        d.setDesignResolution(float(480 * f), float(320 * f), ResolutionPolicy::NoBorder);
        EXPECT_NEAR(d.visibleSize().width, c.visW, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(d.visibleSize().height, c.visH, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(d.visibleOrigin().x, (480 * f - c.visW) / 2, 1e-3);
        if (c.originX > 0) {
            EXPECT_NEAR(d.visibleOrigin().x, c.originX, 1e-3);
        }
        EXPECT_FLOAT_EQ(d.visibleOrigin().y, 0);
        EXPECT_NEAR(d.screenScale(), c.scale, 1e-4);
    }
}

TEST(Director, PixelsAndDesignUnitsMapBothWays) {
    Director d;
    d.setFrameSize(1080, 1920);
    d.setDesignResolution(480, 320, ResolutionPolicy::NoBorder);
    Affine v = d.designToPixels(1080, 1920);
    Vec2 topLeft = v.apply({150, 320});  // visible origin x, top edge
    EXPECT_NEAR(topLeft.x, 0, 1e-3);
    EXPECT_NEAR(topLeft.y, 0, 1e-3);
    Vec2 bottomRight = v.apply({330, 0});
    EXPECT_NEAR(bottomRight.x, 1080, 1e-3);
    EXPECT_NEAR(bottomRight.y, 1920, 1e-3);
    // At scale 6, x is 540 / 6 + 150 = 240, and y, which runs downwards in pixels, is 320 - 960 /
    // 6 = 160.
    Vec2 back = d.pixelToDesign({540, 960});
    EXPECT_NEAR(back.x, 240, 1e-3);
    EXPECT_NEAR(back.y, 160, 1e-3);
}

TEST(Director, ShowAllKeepsTheWholeDesignArea) {
    Director d;
    d.setFrameSize(1080, 1920);
    d.setDesignResolution(480, 320, ResolutionPolicy::ShowAll);
    // The smaller of 1080 / 480 = 2.25 and 1920 / 320 = 6.
    EXPECT_FLOAT_EQ(d.screenScale(), 2.25f);
    EXPECT_EQ(d.visibleSize(), Size(480, 320));
    EXPECT_EQ(d.visibleOrigin(), Vec2(0, 0));
}
