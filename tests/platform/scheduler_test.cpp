/*
 * Checks when timers fire, counted in frames of 1/60 s, and what happens when they are replaced or
 * cancelled. Each test sets timers on a node in the running scene, steps a number of frames and
 * compares counts or the recorded order. Several callbacks change the timers or the tree while the
 * scheduler is in its pass, which it must withstand.
 */
#include "fixture.h"

using namespace eng;
using Timers = enginetest::EngineFixture;

TEST_F(Timers, IntervalsFireOnTheirFramesAndKeepTheRemainder) {
    auto n = addNode();
    std::vector<long> at1, at07, every;
    n->schedule(
        "one", [&](float) { at1.push_back(engine->director().frameCount()); }, 1.0f);
    // 0.07 s at 1/60 s frames: fires when 5 frames (0.0833) pass, then keeps the 0.0133.
    n->schedule(
        "seven", [&](float) { at07.push_back(engine->director().frameCount()); }, 0.07f);
    n->schedule(
        "every", [&](float) { every.push_back(engine->director().frameCount()); }, 0);
    frames(180);
    EXPECT_EQ(at1, (std::vector<long>{59, 119, 179}));  // frame 0 is the first
    EXPECT_EQ(every.size(), 180u);
    // Long-run period exactly 0.07 s: 3 s hold 42 firings.
    EXPECT_EQ(at07.size(), 42u);
    EXPECT_EQ(at07.front(), 4);
}

// The update callback runs ahead of timers in a frame, even those set earlier: six updates, then
// the one-shot at 0.1 s. The delayed timer first fires at 1.0 s, when its delay ends, and again
// 0.5 s later.
TEST_F(Timers, DelayOnceAndUpdateOrder) {
    auto n = addNode();
    std::vector<std::string> order;
    n->schedule(
        "late", [&](float) { order.push_back("late"); }, 0.5f, 1.0f);
    n->scheduleOnce(
        "once", [&](float) { order.push_back("once"); }, 0.1f);
    n->scheduleUpdate([&](float) { order.push_back("update"); });
    frames(6);  // 0.1 s
    ASSERT_EQ(order.size(), 7u);
    EXPECT_EQ(order[5], "update");
    EXPECT_EQ(order[6], "once");
    EXPECT_FALSE(n->isScheduled("once"));
    order.clear();
    n->unscheduleUpdate();
    frames(54);  // to 1.0 s: the delayed timer's first firing
    EXPECT_EQ(order, std::vector<std::string>{"late"});
    frames(30);
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(Timers, TimersUnscheduleThemselvesAndOthersWhileRunning) {
    auto n = addNode();
    int a = 0, b = 0, c = 0;
    n->schedule(
        "a",
        [&](float) {
            if (++a == 3) n->unschedule("a");
        },
        0);
    n->schedule(
        "b",
        [&](float) {
            ++b;
            n->unschedule("c");  // c is later in this frame's pass: it must not run
        },
        0);
    n->schedule(
        "c", [&](float) { ++c; }, 0);
    frames(10);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(c, 0);
    EXPECT_FALSE(n->isScheduled("a"));
}

TEST_F(Timers, ReschedulingReplacesAndNodeRemovedFromItsTimerIsSafe) {
    auto n = addNode();
    int first = 0, second = 0;
    n->schedule(
        "t", [&](float) { ++first; }, 0);
    n->schedule(
        "t", [&](float) { ++second; }, 0);
    frames(2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 2);
    // The replaced timer is gone rather than merely silent.
    EXPECT_EQ(engine->scheduler().timerCount(), 1);

    std::weak_ptr<Node> watch;
    int fired = 0;
    {
        auto victim = addNode();
        watch = victim;
        victim->schedule(
            "die",
            [&, raw = victim.get()](float) {
                ++fired;
                raw->removeFromParent();
                raw->setPosition(2, 2);  // the node lives to the end of its own timer
            },
            0.1f);
    }
    frames(30);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(watch.expired());
}

// The first timer has gathered 20 frames, a third of a second. Were that carried over, the new one
// would fire after 10 more frames instead of the full 30.
TEST_F(Timers, RemovalCancelsTimersAndANewOneStartsFromZero) {
    auto n = addNode();
    int fired = 0;
    n->schedule(
        "t", [&](float) { ++fired; }, 0.5f);
    frames(20);
    auto keep = n;
    n->removeFromParent();  // cleanup unschedules
    scene->addChild(keep);
    keep->schedule(
        "t", [&](float) { ++fired; }, 0.5f);
    frames(29);
    EXPECT_EQ(fired, 0);
    frames(1);
    EXPECT_EQ(fired, 1);
}
