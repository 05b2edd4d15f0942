// Drawing only what changes: the scene digest sees what shows and nothing else, and the
// window draws on a change, on demand, and at least twice a second.
#include "app/desktop/frame_skip.h"

#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/label.h"
#include "platform/layer.h"
#include "platform/physics.h"
#include "platform/sprite.h"

namespace {

// Each change and its undo run on the same scene and are measured against one digest taken at the
// start, so a case that leaves anything behind fails at its own undo instead of upsetting the
// next.
TEST(FrameSkip, TheDigestFollowsWhatShows) {
    eng::EngineConfig c;
    c.headless = true;
    eng::Engine engine(c);
    auto scene = eng::Scene::create(engine);
    auto shown = eng::Node::create(engine);
    auto faded = eng::Node::create(engine);
    auto label = eng::Label::create(engine, "12", "Arial", 10);
    // Still in the tree but with nothing to show: this is the node whose move must leave the
    // digest alone.
    faded->setOpacity(0);
    scene->addChild(shown);
    scene->addChild(faded);
    scene->addChild(label);
    // Starts out true, so the check below also proves that sceneDigest writes the flag when
    // nothing moves.
    bool moving = true;
    const uint64_t start = host::sceneDigest(*scene, &moving);
    EXPECT_FALSE(moving);
    EXPECT_EQ(host::sceneDigest(*scene), start);

    struct Case {
        const char* name;
        std::function<void()> change, undo;
        bool shows;
    };
    // The last case expects a new digest although the parent has opacity 0: a faded node is left
    // out, but its children are not.
    const Case cases[] = {
        {"a move", [&] { shown->setPosition(3, 0); }, [&] { shown->setPosition(0, 0); }, true},
        {"a turn", [&] { shown->setRotation(5); }, [&] { shown->setRotation(0); }, true},
        {"a fade", [&] { shown->setOpacity(128); }, [&] { shown->setOpacity(255); }, true},
        {"a tint",
         [&] {
             shown->setColor({1, 2, 3});
         },
         [&] {
             shown->setColor({255, 255, 255});
         },
         true},
        {"a text", [&] { label->setString("13"); }, [&] { label->setString("12"); }, true},
        {"hidden", [&] { shown->setVisible(false); }, [&] { shown->setVisible(true); }, true},
        {"a faded node moves", [&] { faded->setPosition(9, 9); }, [&] { faded->setPosition(0, 0); },
         false},
        {"a faded node's child", [&] { faded->addChild(eng::Node::create(engine)); },
         [&] { faded->removeAllChildren(); }, true},
    };
    // The ball comes after the start digest was taken and has to be gone before the cases run,
    // since they compare with a scene without it.
    auto ball = eng::Node::create(engine);
    ball->setPhysicsBody(eng::PhysicsBody::createCircle(engine, 4));
    scene->addChild(ball);
    host::sceneDigest(*scene, &moving);
    EXPECT_FALSE(moving) << "a body at rest";
    ball->physicsBody()->setVelocity({0, -30});
    host::sceneDigest(*scene, &moving);
    EXPECT_TRUE(moving) << "a body in flight";
    scene->removeChild(ball);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.change();
        EXPECT_EQ(host::sceneDigest(*scene) != start, k.shows);
        k.undo();
        EXPECT_EQ(host::sceneDigest(*scene), start);
    }
}

// One FrameSkip goes through all the steps, so each answer depends on the digests, times and input
// of the calls before it. Steps cannot be reordered on their own.
TEST(FrameSkip, DrawsOnChangeOnDemandAndWhenStale) {
    using host::FrameSkip;
    FrameSkip skip;
    EXPECT_TRUE(skip.shouldDraw(1, 0.00, false)) << "the first frame";
    EXPECT_FALSE(skip.shouldDraw(1, 0.02, false)) << "nothing changed";
    EXPECT_TRUE(skip.shouldDraw(2, 0.03, false)) << "a change";
    EXPECT_TRUE(skip.shouldDraw(2, 0.04, true)) << "exposed, resized or a screenshot";
    EXPECT_FALSE(skip.shouldDraw(2, 0.05, false));
    // The wait runs from the last frame drawn, at 0.04, and not from the refused call at 0.05.
    EXPECT_TRUE(skip.shouldDraw(2, 0.04 + FrameSkip::kMaxStill, false)) << "stale";

    // Long without input, a screen that keeps changing draws every kIdleStride-th frame.
    double t = FrameSkip::kIdleAfter + 1;
    // Each call brings a new digest and would draw at the full rate, so four strides of calls
    // giving exactly four frames shows the stride at work.
    int drawn = 0;
    for (int i = 0; i < 4 * FrameSkip::kIdleStride; ++i)
        drawn += skip.shouldDraw(100 + i, t + i * 0.016, false);
    EXPECT_EQ(drawn, 4);
    // A run plays on without input once aimed: balls in flight keep the full rate.
    for (int i = 0; i < FrameSkip::kIdleStride; ++i)
        EXPECT_TRUE(skip.shouldDraw(200 + i, t + 0.3 + i * 0.016, false, true));
    // Two draws in a row after this show that the stride is off again, not that one call happened
    // to fall on it.
    skip.input(t + 1);
    EXPECT_TRUE(skip.shouldDraw(7, t + 1.01, false)) << "input wakes it up";
    EXPECT_TRUE(skip.shouldDraw(8, t + 1.02, false));
}

}  // namespace
