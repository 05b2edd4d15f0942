/*
 * Checks how the mouse in a window becomes a touch in the scene. The first test takes the
 * transform from windowToDesign alone and compares single points for several frame sizes, window
 * sizes and pixel densities. The second builds such a transform for a live engine and feeds SDL
 * events through MouseFinger, while a listener in the scene writes down the touches that arrive.
 * Mouse positions have y down from the top of the window, scene points have y up.
 */
#include "app/desktop/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/layer.h"
#include "platform/touch.h"

namespace host {
namespace {

TEST(WindowInput, WindowPointsBecomeScenePoints) {
    struct Case {
        float fw, fh;  // the frame the game launched on, pixels
        float ww, wh;  // the window now, pixels
        float ppp;     // pixels per window point
        float px, py;  // mouse, window points, y down
        float x, y;    // expected scene point
    };
    // In the first row the scale is the larger of 1080 / 480 and 1920 / 320, so 6 pixels per unit.
    // The width then shows 1080 / 6 = 180 of 480 units, from 150 to 330, which is why the left
    // edge gives x = 150. In the widened window the 432 pixel frame sits in the middle of 864, so
    // its left edge is at 216.
    const Case cases[] = {
        {1080, 1920, 1080, 1920, 1, 0, 1920, 150, 0},      // bottom-left = visible origin
        {1080, 1920, 1080, 1920, 1, 540, 960, 240, 160},   // centre
        {1080, 1920, 1080, 1920, 1, 1080, 0, 330, 320},    // top-right
        {432, 768, 432, 768, 1, 216, 384, 240, 160},       // the default window
        {1080, 2340, 1080, 2340, 1, 540, 0, 292.5f, 390},  // a tall phone: 180 x 390
        {432, 768, 864, 768, 1, 432, 384, 240, 160},       // widened: centred, same scale
        {432, 768, 864, 768, 1, 216, 768, 150, 0},         // widened: left edge of the frame
        {432, 768, 864, 1536, 2, 216, 384, 240, 160},      // high density: points are 2 px
    };
    for (const Case& c : cases) {
        eng::Director d;
        d.setFrameSize(c.fw, c.fh);
        // Frames narrower than about 9:16 get a larger design size. For 1080 x 2340 the ratio is
        // 0.4615, f is 0.5625 / 0.4615 = 1.21875 and the design is 585 x 390, whose middle is the
        // expected 292.5. A 9:16 frame keeps f = 1.
        float f = c.fw / c.fh < 0.5622f ? 0.5625f / (c.fw / c.fh) : 1;
        d.setDesignResolution(480 * f, 320 * f, eng::ResolutionPolicy::NoBorder);
        // The window size goes in as pixels but the mouse as window points, so the pixels per
        // point must be part of the transform.
        eng::Vec2 p = windowToDesign(d, {c.ww, c.wh}, c.ppp).apply({c.px, c.py});
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.ww << "x" << c.wh << " at " << c.px << "," << c.py;
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.ww << "x" << c.wh << " at " << c.px << "," << c.py;
    }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// SDL_Event is a union, so a builder fills just the member that belongs to its event type: button
// here, motion in the next one.
SDL_Event mouseButton(Uint32 type, Uint8 button, int x, int y) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.button = button;
    ev.button.x = x;
    ev.button.y = y;
    return ev;
}

SDL_Event mouseMotion(int x, int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEMOTION;
    ev.motion.x = x;
    ev.motion.y = y;
    return ev;
}

TEST(WindowInput, TheLeftButtonIsTheFinger) {
    eng::EngineConfig config;
    config.frameWidth = 432;
    config.frameHeight = 768;
    eng::Engine engine(config);
    engine.director().setDesignResolution(480, 320, eng::ResolutionPolicy::NoBorder);
    auto scene = eng::Scene::create(engine);
    engine.director().runWithScene(scene);
    std::vector<std::string> seen;
    // Locations are rounded to whole units, so float error in the transform cannot upset the
    // comparison of strings.
    auto record = [&](const char* what, const eng::Touch& t) {
        seen.push_back(std::string(what) + " " + std::to_string(int(std::lround(t.location.x))) +
                       " " + std::to_string(int(std::lround(t.location.y))));
    };
    eng::TouchHandlers h;
    // record returns nothing, so the comma operator supplies the true that began has to return.
    h.began = [&](const eng::Touch& t) { return record("began", t), true; };
    h.moved = [&](const eng::Touch& t) { record("moved", t); };
    h.ended = [&](const eng::Touch& t) { record("ended", t); };
    h.cancelled = [&](const eng::Touch& t) { record("cancelled", t); };
    scene->addTouchListener(0, h);
    engine.frame(1.0f / 60, false);

    MouseFinger finger;
    const eng::Affine toScene = windowToDesign(engine.director(), {432, 768});
    finger.handle(mouseMotion(10, 10), engine, toScene);  // hovering: nothing
    // Another button must neither start a touch here nor, in its release further down, end the one
    // the left button holds.
    finger.handle(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5), engine, toScene);
    finger.handle(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 216, 384), engine, toScene);
    finger.handle(mouseMotion(432, 0), engine, toScene);
    finger.handle(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5), engine, toScene);
    finger.handle(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 768), engine, toScene);
    finger.handle(mouseMotion(20, 20), engine, toScene);
    // Seven events leave three entries: the motions before the press and after the release, and
    // both right button events, reach nobody.
    EXPECT_EQ(seen, (std::vector<std::string>{"began 240 160", "moved 330 320", "ended 150 0"}));
    EXPECT_FALSE(finger.down());

    seen.clear();
    finger.handle(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 216, 384), engine, toScene);
    finger.cancel(engine);
    EXPECT_FALSE(finger.down());
    // Stops the test here if an entry is missing, because the next lines index into the vector.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "began 240 160");
    // Compares the start of the entry alone; where a cancelled touch is reported is left open.
    EXPECT_EQ(seen[1].rfind("cancelled", 0), 0u);
}

}  // namespace
}  // namespace host
