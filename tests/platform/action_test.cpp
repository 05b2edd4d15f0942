/*
 * Checks how actions change a node over time: their timing, easing, composition, and what happens
 * when nodes or actions come and go in the middle of a frame. A test gives actions to nodes, moves
 * the clock on with frames(), and then compares position, opacity, scale and the count of running
 * actions with values worked out by hand. Time passes only through frames(), 1/60 s a frame unless
 * told otherwise, so a duration maps to a known frame count: 0.5 s is 30 frames. Callbacks record
 * into locals captured by reference, so those locals must outlive the frames that run them.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "fixture.h"

using namespace eng;
using Actions = enginetest::EngineFixture;

namespace {
constexpr float kDt = 1.0f / 60;
constexpr double kHalfPi = std::numbers::pi / 2;
}  // namespace

TEST_F(Actions, MoveByFollowsLinearTimeAndEndsOnItsLastFrame) {
    auto n = addNode();
    n->runAction(act::moveBy(1, {60, -30}));
    for (int k = 1; k <= 60; ++k) {
        frames(1);
        // 60 units in 60 frames is one unit a frame, so after frame k the x is k; the tolerance
        // absorbs float rounding in the summed time.
        ASSERT_NEAR(n->position().x, k, 1e-3) << "frame " << k;
    }
    // Compared exactly: sixty added float steps of 1/60 need not sum to 1, yet the move must end
    // on frame 60 and on its full offset.
    EXPECT_EQ(n->position(), Vec2(60, -30));
    EXPECT_EQ(n->runningActions(), 0);
}

TEST_F(Actions, SineEasingsMatchTheirFormulasAtFrameBoundaries) {
    struct Case {
        // Plain function pointers are enough here, because the lambdas below capture nothing.
        ActionPtr (*ease)(ActionPtr);
        double (*f)(double);
    } cases[] = {
        {act::easeSineIn, [](double t) { return 1 - std::cos(t * kHalfPi); }},
        {act::easeSineOut, [](double t) { return std::sin(t * kHalfPi); }},
        {act::easeSineInOut, [](double t) { return -0.5 * (std::cos(std::numbers::pi * t) - 1); }},
    };
    for (auto& c : cases) {
        auto n = addNode();
        n->runAction(c.ease(act::moveBy(0.5f, {100, 0})));
        for (int k = 1; k <= 30; ++k) {
            frames(1);
            // 0.5 s is 30 frames, so progress is k / 30. For the first case at k = 15 that gives
            // 100 * (1 - cos(pi / 4)), about 29.29.
            ASSERT_NEAR(n->position().x, 100 * c.f(k / 30.0), 1e-2) << "frame " << k;
        }
        EXPECT_FLOAT_EQ(n->position().x, 100);
        EXPECT_EQ(n->runningActions(), 0);
    }
}

TEST_F(Actions, MoveByLandsExactlyWhateverTheJitterAndTwoMovesAddUp) {
    auto n = addNode();
    // A start away from the origin shows that the offsets are added to the node's position: 10 +
    // 33.3 and 10 - 12.5.
    n->setPosition(10, 10);
    n->runAction(act::moveBy(0.7f, {33.3f, 0}));
    n->runAction(act::moveBy(0.4f, {0, -12.5f}));
    const float jitter[] = {0.013f, 0.021f, 0.0167f, 0.05f, 0.0031f};
    // The five steps sum to 0.1038 s, so 80 frames cover about 1.66 s, well past both moves. The
    // 0.7 s one ends inside a 0.05 s frame (0.6735 to 0.7235) and must not overshoot.
    for (int i = 0; i < 80; ++i) frames(1, jitter[i % 5]);
    EXPECT_NEAR(n->position().x, 43.3f, 1e-4);
    EXPECT_NEAR(n->position().y, -2.5f, 1e-4);
}

TEST_F(Actions, SequenceCarriesTheRemainderAndSpawnEndsWithItsLongest) {
    auto n = addNode();
    std::vector<int> calls;
    // 0.25 s + 0.25 s at 0.1 s frames: the second move starts mid-frame with 0.05 s.
    n->runAction(act::sequence({act::moveBy(0.25f, {25, 0}), act::moveBy(0.25f, {0, 25}),
                                act::call([&](Node*) { calls.push_back(1); })}));
    frames(3, 0.1f);
    EXPECT_NEAR(n->position().x, 25, 1e-4);
    // The 0.05 s left over from the first move is a fifth of the second, hence 25 / 5 = 5.
    EXPECT_NEAR(n->position().y, 5, 1e-3);
    // This reaches 0.5 s in all, and the callback has to run in the same frame that completes the
    // second move.
    frames(2, 0.1f);
    EXPECT_NEAR(n->position().y, 25, 1e-4);
    EXPECT_EQ(calls.size(), 1u);

    auto m = addNode();
    m->runAction(act::sequence({act::spawn({act::fadeTo(0.2f, 0), act::scaleTo(0.5f, 3)}),
                                act::call([&](Node*) { calls.push_back(2); })}));
    // At 0.25 s the 0.2 s fade is over but the 0.5 s scale is only half done, so the callback
    // after the spawn must still be waiting.
    frames(15);
    EXPECT_EQ(m->opacity(), 0);
    EXPECT_EQ(calls.size(), 1u);
    frames(15);
    EXPECT_FLOAT_EQ(m->scaleX(), 3);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(Actions, ToActionsReadTheirStartWhenTheyStart) {
    auto n = addNode();
    n->setOpacity(100);
    n->runAction(act::sequence({act::moveTo(0.1f, {50, 50}), act::fadeTo(0.1f, 200),
                                act::tintTo(0.1f, {0, 128, 255}), act::rotateBy(0.1f, 45),
                                act::rotateTo(0.1f, 0), act::scaleBy(0.1f, 2, 4)}));
    frames(3);
    EXPECT_NEAR(n->position().x, 25, 1e-3);  // moveTo: halfway from (0, 0) after 0.05 s
    // Six steps of 0.1 s take 36 frames; with the three above, 43 have run, so the whole sequence
    // is over.
    frames(40);
    EXPECT_EQ(n->position(), Vec2(50, 50));
    EXPECT_EQ(n->opacity(), 200);
    EXPECT_EQ(n->color(), Color3(0, 128, 255));
    EXPECT_FLOAT_EQ(n->rotation(), 0);
    EXPECT_FLOAT_EQ(n->scaleX(), 2);
    EXPECT_FLOAT_EQ(n->scaleY(), 4);
}

TEST_F(Actions, RepeatCountsAndRepeatForeverRunsUntilStopped) {
    auto n = addNode();
    int hits = 0;
    n->runAction(
        act::repeat(act::sequence({act::delay(0.1f), act::call([&](Node*) { ++hits; })}), 3));
    auto m = addNode();
    m->runAction(act::repeatForever(act::moveBy(0.5f, {1, 0})));
    // One second holds the three 0.1 s rounds with time to spare, and two rounds of the endless
    // move, each going on from where the last ended: x = 2.
    frames(60);
    EXPECT_EQ(hits, 3);
    EXPECT_EQ(n->runningActions(), 0);
    EXPECT_NEAR(m->position().x, 2, 1e-3);
    EXPECT_EQ(m->runningActions(), 1);
    m->stopAllActions();
    // Had the move gone on, five frames would add about 0.17, far beyond the tolerance.
    frames(5);
    EXPECT_NEAR(m->position().x, 2, 1e-3);
}

TEST_F(Actions, InstantActionsAndVisibility) {
    auto n = addNode();
    n->runAction(act::sequence({act::hide(), act::place({7, 8})}));
    // Neither action takes time, so a single frame must get through both.
    frames(1);
    EXPECT_FALSE(n->visible());
    EXPECT_EQ(n->position(), Vec2(7, 8));
    n->runAction(act::show());
    frames(1);
    EXPECT_TRUE(n->visible());
}

TEST_F(Actions, ActionStartedDuringTimersEndsOneDurationLater) {
    auto n = addNode();
    // With -1 as the start value, a timer that never fires fails the check on startedAt.
    double startedAt = -1, endedAt = -1;
    n->scheduleOnce(
        "go",
        [&](float) {
            startedAt = engine->director().time();
            n->runAction(act::sequence({act::delay(0.5f), act::call([&](Node*) {
                                            endedAt = engine->director().time();
                                        })}));
        },
        0.25f);
    frames(60);
    EXPECT_NEAR(startedAt, 0.25, 1e-4);
    // The frame whose timer started the action must not count towards its delay; otherwise the gap
    // would be 29 frames, about 0.483 s.
    EXPECT_NEAR(endedAt - startedAt, 0.5, 1e-4);
}

TEST_F(Actions, NodeRemovesItselfFromItsOwnActionCallback) {
    std::weak_ptr<Node> watch;
    int after = 0;
    {
        // The inner scope drops the local pointers, leaving the scene to keep the nodes alive; the
        // weak pointer watches without owning.
        auto n = addNode();
        watch = n;
        n->runAction(act::sequence({act::delay(0.05f), act::call([](Node* self) {
                                        self->removeFromParent();
                                        self->setPosition(1, 1);  // still alive here
                                    }),
                                    act::call([&](Node*) { ++after; })}));
        auto m = addNode();
        m->runAction(act::sequence(
            {act::delay(0.05f), act::removeSelf(), act::call([&](Node*) { ++after; })}));
    }
    frames(10);
    EXPECT_TRUE(watch.expired());  // nobody holds it: freed after the callback finished
    EXPECT_EQ(after, 0);           // nothing more ran on the removed nodes
    EXPECT_TRUE(scene->children().empty());
}

// A callback that takes its node out of the scene finds it still alive, however deep in
// composites the callback sits and whatever else the node runs beside it.
TEST_F(Actions, ACallbackRemovingItsNodeFindsItAlive) {
    // Ways to nest the same callback: bare, after a delay, beside a move, repeated, and inside an
    // eased sequence.
    const std::vector<std::function<ActionPtr(ActionPtr)>> wraps = {
        [](ActionPtr a) { return a; },
        [](ActionPtr a) {
            return act::sequence({act::delay(0.05f), a});
        },
        [](ActionPtr a) {
            return act::spawn({act::moveBy(0.1f, {1, 0}), a});
        },
        [](ActionPtr a) { return act::repeat(a, 2); },
        [](ActionPtr a) {
            return act::easeSineOut(act::sequence({act::delay(0.05f), a}));
        },
    };
    for (size_t i = 0; i < wraps.size(); ++i) {
        std::weak_ptr<Node> watch;
        int calls = 0, alive = 0;
        {
            auto n = addNode();
            watch = n;
            n->runAction(act::moveBy(1, {1, 0}));  // stepped first, and sets properties only
            n->runAction(wraps[i](act::call([&](Node* self) {
                ++calls;
                self->removeFromParent();
                // Read after the removal, while the callback is still running, so it counts only
                // if something still owns the node.
                alive += !watch.expired();
            })));
        }
        frames(10);
        // Holds for the repeat as well: removing the node in the first round must prevent the
        // second.
        EXPECT_EQ(calls, 1) << i;
        EXPECT_EQ(alive, 1) << i;
        EXPECT_TRUE(watch.expired()) << i;
    }
}

TEST_F(Actions, ActionsWaitWhileTheirNodeIsNotRunning) {
    auto n = Node::create(*engine);
    n->runAction(act::moveBy(0.1f, {10, 0}));
    // Ten frames would be more than enough for the 0.1 s move, but the node has no parent yet.
    frames(10);
    EXPECT_EQ(n->position(), Vec2(0, 0));
    EXPECT_EQ(n->runningActions(), 1);
    scene->addChild(n);
    // Six frames are exactly 0.1 s, so the move starts from zero once the node joins the scene,
    // neither losing nor gaining the time it waited.
    frames(6);
    EXPECT_FLOAT_EQ(n->position().x, 10);
}

TEST_F(Actions, CloneRunsIndependently) {
    auto a = addNode(), b = addNode();
    ActionPtr proto = act::sequence({act::moveBy(0.1f, {5, 0}), act::fadeOut(0.1f)});
    a->runAction(proto);
    // The second node gets its own copy, so both sequences can advance side by side and finish
    // after the same 12 frames.
    b->runAction(proto->clone());
    frames(12);
    EXPECT_FLOAT_EQ(a->position().x, 5);
    EXPECT_FLOAT_EQ(b->position().x, 5);
    EXPECT_EQ(b->opacity(), 0);
}

// Nodes are stepped in the order their first action came, whether they have been idle
// since or not. One given an action during the pass is stepped in it if it comes later
// than the node being stepped, and waits for the next frame if it comes earlier; a node
// with its first action waits too.
TEST_F(Actions, NodesGivenActionsDuringThePassKeepTheirPlaceInTheOrder) {
    std::string log;
    auto a = addNode(), b = addNode(), c = addNode();
    NodePtr d;
    // The letter is captured by value because the action runs after this helper has returned.
    auto note = [&log](char who) { return act::call([&log, who](Node*) { log += who; }); };
    for (auto* n : {a.get(), b.get(), c.get()}) n->runAction(act::show());
    frames(2);  // all three idle now, in the order a, b, c
    b->runAction(act::call([&](Node*) {
        log += 'b';
        a->runAction(note('a'));
        c->runAction(note('c'));
        d = addNode();
        d->runAction(note('d'));
    }));
    b->runAction(act::moveBy(1, {60, 0}));
    frames(1);
    // c comes after b and runs in this pass; a comes before b, and d has its first action, so both
    // wait.
    EXPECT_EQ(log, "bc");
    EXPECT_FLOAT_EQ(b->position().x, 1);  // stepped once, whatever was added before it
    frames(1);
    // The next pass runs a in its old place and then d, which joined last.
    EXPECT_EQ(log, "bcad");
}
