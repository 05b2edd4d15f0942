/*
 * Pins down how nodes behave in a scene: transforms, default anchors, drawing order, removal, and
 * when nodes run. The tests build small trees of nodes, mostly under the fixture's scene, then
 * check geometry directly or step frames to see timers and actions take effect. Being part of the
 * running scene is what ties them together, since it decides whether a node's timers tick.
 */
#include <cmath>

#include "fixture.h"
#include "platform/label.h"
#include "platform/sprite.h"

using namespace eng;
using enginetest::EngineFixture;

namespace {

// The unrotated-box hit test screens build on: what a node's transform reports must
// give exactly these strict bounds.
bool strictBoxHit(const Node& n, Vec2 p) {
    // Works in the parent's space and leaves out rotation. Points on an edge don't count as hits,
    // and a negative scale would swap the bounds so that no point hits.
    Vec2 pos = n.position(), a = n.anchor();
    Size s = n.contentSize();
    float sx = n.scaleX(), sy = n.scaleY();
    return pos.x - s.width * sx * a.x < p.x && p.x < pos.x + s.width * sx * (1 - a.x) &&
           pos.y - s.height * sy * a.y < p.y && p.y < pos.y + s.height * sy * (1 - a.y);
}

// Allows for the rounding that scaling and rotating in floats brings.
void expectNear(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-4);
    EXPECT_NEAR(got.y, want.y, 1e-4);
}

}  // namespace

using SceneGraph = EngineFixture;

// The child's anchor is at local (5, 10) of its 10 x 20 box. With the parent at (100, 50) and
// scale 2, the child's position (5, 5) becomes 100 + 2 * 5 = 110 and 50 + 2 * 5 = 60.
TEST_F(SceneGraph, TransformAppliesAnchorScaleRotationAndParents) {
    auto parent = addNode();
    parent->setPosition(100, 50);
    parent->setScale(2);
    auto child = Node::create(*engine);
    child->setContentSize({10, 20});
    child->setAnchor({0.5f, 0.5f});
    child->setPosition(5, 5);
    parent->addChild(child);

    // The anchor point sits at the position, in the parent's space.
    expectNear(child->convertToWorldSpace({5, 10}), {110, 60});
    expectNear(child->worldPosition(), {110, 60});
    // Local lower-left corner: 5 units left and 10 down of the anchor, doubled by the parent.
    expectNear(child->convertToWorldSpace({0, 0}), {100, 40});
    expectNear(child->convertToNodeSpace({100, 40}), {0, 0});

    // Rotation is clockwise: +90 degrees turns local +x into world -y.
    child->setRotation(90);
    // One unit right of the anchor in local space, so the doubled offset is 2 units long and shows
    // the direction alone.
    Vec2 right = child->convertToWorldSpace({6, 10});
    expectNear(right - child->worldPosition(), {0, -2});
}

TEST_F(SceneGraph, BoxOfSpriteMatchesStrictHitTestWithScaleAndAnchor) {
    auto n = Node::create(*engine);
    n->setContentSize({20, 10});
    n->setPosition(100, 100);
    // An uneven anchor and different scales for x and y, so that mixing up the axes or the sides
    // would change the bounds.
    n->setAnchor({0.25f, 1.0f});
    n->setScale(2, 3);
    // x from 100 - 40*0.25 = 90 to 130; y from 100 - 30 = 70 to 100.
    struct Case {
        Vec2 p;
        bool hit;
    } cases[] = {
        {{91, 80}, true},    {{90, 80}, false},  {{129.9f, 99.9f}, true}, {{130, 80}, false},
        {{100, 100}, false}, {{100, 70}, false}, {{100, 70.1f}, true},
    };
    for (auto& c : cases) EXPECT_EQ(strictBoxHit(*n, c.p), c.hit) << c.p.x << "," << c.p.y;
    // The transform agrees with the box: its corners are the bounds above.
    expectNear(n->convertToWorldSpace({0, 0}), {90, 70});
    expectNear(n->convertToWorldSpace({20, 10}), {130, 100});
}

TEST_F(SceneGraph, DefaultAnchorsAndLayerGeometry) {
    auto layer = make<Layer>(*engine);
    EXPECT_EQ(layer->anchor(), Vec2(0, 0));
    EXPECT_EQ(layer->position(), Vec2(0, 0));
    EXPECT_EQ(layer->contentSize(), engine->director().visibleSize());
    EXPECT_EQ(Sprite(*engine).anchor(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(Label(*engine).anchor(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(scene->anchor(), Vec2(0, 0));
    Vec2 c = layer->visibleCenter();
    EXPECT_FLOAT_EQ(c.x, 240);
    EXPECT_FLOAT_EQ(c.y, 160);
}

// Two children share z 5 and are told apart by arrival, so the order is b (-1), d (0), a, c.
// Raising a to 10 then has to move it behind c in the list, which shows that a later change sorts
// again.
TEST_F(SceneGraph, ChildrenDrawInZThenArrivalOrder) {
    auto a = Node::create(*engine), b = Node::create(*engine), c = Node::create(*engine),
         d = Node::create(*engine);
    scene->addChild(a, 5);
    scene->addChild(b, -1);
    scene->addChild(c, 5);
    scene->addChild(d, 0, 42);
    const auto& kids = scene->children();
    ASSERT_EQ(kids.size(), 4u);
    EXPECT_EQ(kids[0], b);
    EXPECT_EQ(kids[1], d);
    EXPECT_EQ(kids[2], a);
    EXPECT_EQ(kids[3], c);
    EXPECT_EQ(scene->childByTag(42), d);
    a->setLocalZOrder(10);
    EXPECT_EQ(scene->children().back(), a);
}

// A caller may hold on to a node after its parent drops it. Removal stops the node's actions and,
// further down the tree, the grandchild's timer, yet leaves the objects usable.
TEST_F(SceneGraph, RemovedNodeKeptByRecordIsSafeAndStopped) {
    auto parent = addNode();
    NodePtr record = Node::create(*engine);
    auto grandchild = Node::create(*engine);
    record->addChild(grandchild);
    parent->addChild(record);
    EXPECT_TRUE(grandchild->isRunning());
    record->runAction(act::moveBy(1, {10, 0}));
    grandchild->schedule(
        "tick", [](float) {}, 0.1f);
    int id = record->addTouchListener(1, {});
    (void)id;

    parent->removeAllChildren();
    EXPECT_FALSE(record->isRunning());
    EXPECT_FALSE(grandchild->isRunning());
    EXPECT_EQ(record->parent(), nullptr);
    EXPECT_EQ(record->runningActions(), 0);
    EXPECT_FALSE(grandchild->isScheduled("tick"));
    record->setPosition(3, 4);  // still a usable object
    frames(2);
    EXPECT_EQ(record->position(), Vec2(3, 4));

    // The parent goes away; the kept child forgets it rather than dangling.
    auto orphan = Node::create(*engine);
    {
        auto p2 = Node::create(*engine);
        p2->addChild(orphan);
    }
    EXPECT_EQ(orphan->parent(), nullptr);
}

// A timer can be set on a node outside the running scene, but it waits. After the switch the scene
// changes before that frame's timers run, so a single frame already gives one tick.
TEST_F(SceneGraph, NodesRunOnlyInsideTheRunningScene) {
    auto other = Scene::create(*engine);
    auto n = Node::create(*engine);
    other->addChild(n);
    EXPECT_FALSE(n->isRunning());
    int ticks = 0;
    n->schedule(
        "t", [&](float) { ++ticks; }, 0);
    frames(3);
    EXPECT_EQ(ticks, 0);
    engine->director().replaceScene(other);
    EXPECT_FALSE(n->isRunning());  // takes effect at the next frame
    frames(1);
    EXPECT_TRUE(n->isRunning());
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(scene->isRunning());
    EXPECT_EQ(n->scene(), other.get());
}

TEST_F(SceneGraph, BackgroundStopsFramesAndForegroundResumes) {
    auto n = addNode();
    int ticks = 0;
    n->schedule(
        "t", [&](float) { ++ticks; }, 0);
    frames(2);
    engine->enterBackground();
    frames(5);
    // The five frames asked for in the background neither tick the timer nor raise the frame
    // count, so both stay at 2.
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(engine->director().frameCount(), 2);
    engine->enterForeground();
    frames(1);
    EXPECT_EQ(ticks, 3);
}

namespace {
// Screens set themselves up in their constructor; that must work before a shared_ptr
// owns them.
class SelfStartingLayer : public Layer {
public:
    explicit SelfStartingLayer(Engine& e) : Layer(e) {
        schedule(
            "tick", [this](float) { ++ticks; }, 0);
        runAction(act::moveBy(0.1f, {10, 0}));
        addTouchListener(5,
                         TouchHandlers{[this](const Touch&) { return ++touches > 0; }, {}, {}, {}});
    }
    int ticks = 0, touches = 0;
};
}  // namespace

// Six frames of 1/60 s make 0.1 s, the full length of the move, so the layer has arrived at x = 10
// after six ticks.
TEST_F(SceneGraph, LayerMaySetItselfUpInItsConstructor) {
    auto layer = make<SelfStartingLayer>(*engine);
    scene->addChild(layer);
    frames(6);
    engine->touch().touchBegan({1, 1});
    EXPECT_EQ(layer->ticks, 6);
    EXPECT_FLOAT_EQ(layer->position().x, 10);
    EXPECT_EQ(layer->touches, 1);
}
