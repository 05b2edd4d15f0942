#include "platform/widgets.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.h"
#include "platform/layer.h"
#include "platform/render.h"
#include "platform/touch.h"

using namespace eng;

namespace {

// A flat rectangle over the node's content size.
class Block : public Node {
public:
    Block(Engine& e, Color3 c) : Node(e), c_(c) {}
    void draw(RenderContext& ctx, const Affine& world) override {
        ctx.drawRect(world, contentSize().width, contentSize().height, c_, 255);
    }

private:
    Color3 c_;
};

// A screen with a list and a button at the top of the list, under an overlay listener
// with a negative priority and above the screen's own listener (priority 6).
//   list: view 100 x 100 at (10, 10), inner 100 x 300; starts at the top (inner y -200);
//   button: 40 x 20 centred at inner (50, 280), that is scene (60, 90).
class WidgetsTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        scene = Scene::create(engine());
        engine().director().runWithScene(scene);
        engine().frame(1.0f / 60, false);
        layer = Node::create(engine());
        scene->addChild(layer);
        layer->addTouchListener(6, {[this](const Touch&) {
                                        log.push_back("layer");
                                        return true;
                                    },
                                    nullptr, nullptr, nullptr});
        overlay = Node::create(engine());
        scene->addChild(overlay, 10);
        overlay->addTouchListener(-1, {[this](const Touch&) {
                                           if (logOverlay) log.push_back("overlay");
                                           return overlayTakes;
                                       },
                                       nullptr, nullptr, nullptr});
        list = ScrollView::create(engine(), {100, 100}, {100, 300});
        list->setPosition({10, 10});
        list->setBounceEnabled(false);
        list->setScrollBarEnabled(false);
        layer->addChild(list);
        button = Button::create(engine(), "no-such-picture.png");
        button->setContentSize({40, 20});
        button->setPosition({50, 280});
        button->setTag(7);
        button->setCallback([this](Button* b, TouchPhase p) {
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            log.push_back("button " + std::to_string(b->tag()) + " " + names[int(p)]);
        });
        list->inner()->addChild(button);
    }

    void tap(Vec2 p) {
        engine().touch().touchBegan(p);
        engine().touch().touchEnded(p);
    }
    void drag(Vec2 from, Vec2 to, int steps) {
        engine().touch().touchBegan(from);
        for (int i = 1; i <= steps; ++i)
            engine().touch().touchMoved(from + (to - from) * (float(i) / steps));
        engine().touch().touchEnded(to);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine().frame(1.0f / 60, false);
    }
    using Log = std::vector<std::string>;

    std::shared_ptr<Scene> scene;
    NodePtr layer, overlay;
    std::shared_ptr<ScrollView> list;
    std::shared_ptr<Button> button;
    bool overlayTakes = false, logOverlay = false;
    Log log;
};

}  // namespace

TEST_F(WidgetsTest, DispatchOrderNegativeThenWidgetsTopmostFirstThenTheRest) {
    logOverlay = true;
    EXPECT_EQ(list->innerPosition(), (Vec2{0, -200}));  // scrolled to the top
    tap({60, 90});                                      // on the button
    EXPECT_EQ(log, (Log{"overlay", "button 7 began", "button 7 ended"}));
    log.clear();
    tap({30, 30});  // on the list, beside the button: the list takes it
    EXPECT_EQ(log, (Log{"overlay"}));
    log.clear();
    tap({150, 150});  // outside the list
    EXPECT_EQ(log, (Log{"overlay", "layer"}));
    log.clear();
    overlayTakes = true;  // an overlay in front takes everything
    tap({60, 90});
    EXPECT_EQ(log, (Log{"overlay"}));
    EXPECT_EQ(list->innerPosition(), (Vec2{0, -200}));
}

TEST_F(WidgetsTest, SmallWobbleStaysATapAndADragScrollsAndCancelsTheButton) {
    engine().touch().touchBegan({60, 90});
    engine().touch().touchMoved({61, 93});  // within the threshold
    engine().touch().touchEnded({61, 93});
    EXPECT_EQ(log, (Log{"button 7 began", "button 7 moved", "button 7 ended"}));
    log.clear();

    drag({60, 90}, {60, 130}, 8);  // up 40: the list follows the finger
    // The first step (5 units) is still a press; the second is a drag.
    EXPECT_EQ(log, (Log{"button 7 began", "button 7 moved", "button 7 cancelled"}));
    EXPECT_NEAR(list->innerPosition().y, -160, 1e-3);
    frames(120);  // the fling runs out inside the range
    EXPECT_GE(list->innerPosition().y, -160);
    EXPECT_LE(list->innerPosition().y, 0);
}

TEST_F(WidgetsTest, WithoutBounceTheListStopsAtItsEnds) {
    drag({30, 60}, {30, 20}, 4);  // pull down at the top
    EXPECT_EQ(list->innerPosition().y, -200);
    drag({30, 20}, {30, 105}, 10);
    drag({30, 20}, {30, 105}, 10);
    drag({30, 20}, {30, 105}, 10);
    EXPECT_EQ(list->innerPosition().y, 0);  // the bottom
    frames(60);
    EXPECT_EQ(list->innerPosition().y, 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(WidgetsTest, WithBounceAnOverscrollSpringsBack) {
    list->setBounceEnabled(true);
    drag({30, 60}, {30, 20}, 4);
    EXPECT_LT(list->innerPosition().y, -200);
    EXPECT_GT(list->innerPosition().y, -200 - 30.001f);  // at most 0.3 of the view
    frames(60);
    EXPECT_EQ(list->innerPosition().y, -200);
}

TEST_F(WidgetsTest, ButtonsOutsideTheViewAndDisabledListsTakeNoTouches) {
    drag({30, 20}, {30, 105}, 10);
    drag({30, 20}, {30, 105}, 10);
    drag({30, 20}, {30, 105}, 10);
    frames(60);
    log.clear();
    Vec2 at = button->convertToWorldSpace({20, 10});
    ASSERT_GT(at.y, 110);  // scrolled out above the view
    tap(at);
    EXPECT_EQ(log, (Log{"layer"}));
    log.clear();

    list->scrollToTop();
    list->setTouchEnabled(false);
    drag({60, 90}, {60, 130}, 8);  // the button keeps its touch: nothing to hand over to
    EXPECT_EQ(log.front(), "button 7 began");
    EXPECT_EQ(log.back(), "button 7 cancelled");  // released off the button
    EXPECT_EQ(list->innerPosition().y, -200);
    log.clear();
    tap({30, 30});
    EXPECT_EQ(log, (Log{"layer"}));
    log.clear();
    button->setTouchEnabled(false);
    tap({60, 90});
    EXPECT_EQ(log, (Log{"layer"}));
}

TEST_F(WidgetsTest, RemovingAWidgetTakesItsListenerAway) {
    list->removeFromParent();
    tap({60, 90});
    EXPECT_EQ(log, (Log{"layer"}));
    list.reset();
    button.reset();
    tap({60, 90});  // nothing dangles
}

TEST_F(WidgetsTest, TheListIsClippedToItsView) {
    auto stripe = std::make_shared<Block>(engine(), Color3{255, 0, 0});
    stripe->setContentSize({100, 300});  // the whole inner area, most of it out of view
    list->inner()->addChild(stripe, -1);
    // On screen: the design area shows from the director's visible origin.
    Vec2 o = engine().director().visibleOrigin();
    layer->setPosition(o);
    engine().setRenderContext(RenderContext::createHeadless(360, 640));
    engine().drawScene();
    const std::string png = ::testing::TempDir() + "varnello-scroll-clip.png";
    ASSERT_TRUE(engine().renderContext()->savePng(png));
    SDL_Surface* raw = IMG_Load(png.c_str());
    ASSERT_NE(raw, nullptr);
    SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    auto redAt = [&](Vec2 design) {
        Vec2 px = engine().renderContext()->view().apply(design + o);
        int x = int(px.x), y = int(px.y);
        if (x < 0 || y < 0 || x >= img->w || y >= img->h) return false;
        auto* p = static_cast<uint8_t*>(img->pixels) + y * img->pitch + x * 4;
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    };
    EXPECT_TRUE(redAt({60, 60}));    // inside the view
    EXPECT_FALSE(redAt({60, 130}));  // the inner area goes on above the view: cut
    EXPECT_FALSE(redAt({60, 5}));    // and below it
    SDL_FreeSurface(img);
    if (!getenv("VARNELLO_KEEP_PNG")) std::filesystem::remove(png);
}

TEST_F(WidgetsTest, AFingerThatRestsBeforeLiftingStopsTheList) {
    // Up 40 units in 8 moves, one a frame, then `restFrames` frames still, then lifted.
    auto travelAfterRelease = [&](int restFrames) {
        list->scrollToTop();
        engine().touch().touchBegan({30, 20});
        frames(1);
        for (int i = 1; i <= 8; ++i) {
            engine().touch().touchMoved({30, 20 + 5.0f * i});
            frames(1);
        }
        frames(restFrames);
        float lifted = list->innerPosition().y;
        engine().touch().touchEnded({30, 60});
        frames(180);
        return list->innerPosition().y - lifted;
    };
    EXPECT_GT(travelAfterRelease(0), 20);         // lifted while moving: the list flies on
    EXPECT_GT(travelAfterRelease(1), 10);         // a frame late is still a fling
    EXPECT_NEAR(travelAfterRelease(30), 0, 0.5);  // held for half a second: it stays
}

TEST_F(WidgetsTest, AFlingGoesAsFarWhateverTheRateOfTouchMoves) {
    // The same swipe, up 40 units in 8 ticks and lifted while moving, its moves delivered
    // four, two or one a tick (a 240, 120 or 60 Hz screen) or one every other tick.
    auto travelAfterRelease = [&](int movesPerTwoTicks) {
        list->scrollToTop();
        engine().touch().touchBegan({30, 20});
        frames(1);
        const int moves = 4 * movesPerTwoTicks;
        int sent = 0;
        for (int tick = 1; tick <= 8; ++tick) {
            for (int due = moves * tick / 8; sent < due; ++sent)
                engine().touch().touchMoved({30, 20 + 40.0f * float(sent + 1) / float(moves)});
            frames(1);
        }
        float lifted = list->innerPosition().y;
        engine().touch().touchEnded({30, 60});
        frames(180);
        return list->innerPosition().y - lifted;
    };
    const float atSixty = travelAfterRelease(2);
    EXPECT_GT(atSixty, 40);
    for (int rate : {1, 4, 8}) {
        SCOPED_TRACE(rate);
        EXPECT_NEAR(travelAfterRelease(rate), atSixty, 0.05f * atSixty);
    }
}

TEST_F(WidgetsTest, OnASlowDeviceALiftInTheNextFrameIsStillAFling) {
    // Eight frames a second, one move a frame, as a browser drawing slowly delivers them.
    auto slowFrames = [&](int n) {
        for (int i = 0; i < n; ++i) engine().frame(1.0f / 8, false);
    };
    auto travelAfterRelease = [&](int restFrames) {
        list->scrollToTop();
        engine().touch().touchBegan({30, 20});
        slowFrames(1);
        for (int i = 1; i <= 4; ++i) {
            engine().touch().touchMoved({30, 20 + 10.0f * i});
            slowFrames(1);
        }
        slowFrames(restFrames);
        float lifted = list->innerPosition().y;
        engine().touch().touchEnded({30, 60});
        slowFrames(24);
        return list->innerPosition().y - lifted;
    };
    EXPECT_GT(travelAfterRelease(0), 20);        // lifted in the next frame: it flies on
    EXPECT_NEAR(travelAfterRelease(4), 0, 0.5);  // held for half a second: it stays
}

TEST_F(WidgetsTest, ScrollByMovesWithinTheRangeAndStopsAFling) {
    list->setBounceEnabled(true);
    list->scrollBy(50);
    EXPECT_EQ(list->innerPosition().y, -150);
    list->scrollBy(-500);  // never past the top
    EXPECT_EQ(list->innerPosition().y, -200);
    drag({30, 20}, {30, 60}, 8);  // a fling starts
    float flung = list->innerPosition().y;
    list->scrollBy(10);
    frames(60);
    EXPECT_EQ(list->innerPosition().y, flung + 10);
    list->scrollBy(1000);
    EXPECT_EQ(list->innerPosition().y, 0);  // the bottom
}
