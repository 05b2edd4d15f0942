#include "app/desktop/input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/layer.h"
#include "platform/touch.h"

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

namespace host {
namespace {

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
    auto record = [&](const char* what, const eng::Touch& t) {
        seen.push_back(std::string(what) + " " + std::to_string(int(std::lround(t.location.x))) +
                       " " + std::to_string(int(std::lround(t.location.y))));
    };
    eng::TouchHandlers h;
    h.began = [&](const eng::Touch& t) { return record("began", t), true; };
    h.moved = [&](const eng::Touch& t) { record("moved", t); };
    h.ended = [&](const eng::Touch& t) { record("ended", t); };
    h.cancelled = [&](const eng::Touch& t) { record("cancelled", t); };
    scene->addTouchListener(0, h);
    engine.frame(1.0f / 60, false);

    MouseFinger finger;
    finger.handle(mouseMotion(10, 10), engine);  // hovering: nothing
    finger.handle(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5), engine);
    finger.handle(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 216, 384), engine);
    finger.handle(mouseMotion(432, 0), engine);
    finger.handle(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 5, 5), engine);
    finger.handle(mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 0, 768), engine);
    finger.handle(mouseMotion(20, 20), engine);
    EXPECT_EQ(seen, (std::vector<std::string>{"began 240 160", "moved 330 320", "ended 150 0"}));
    EXPECT_FALSE(finger.down());

    // A high-density window reports points, half its pixels.
    seen.clear();
    finger.handle(mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 108, 192), engine, 2, 2);
    finger.cancel(engine);
    EXPECT_FALSE(finger.down());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "began 240 160");
    EXPECT_EQ(seen[1].rfind("cancelled", 0), 0u);
}

}  // namespace
}  // namespace host
