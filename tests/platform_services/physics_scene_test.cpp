// The world inside a running scene: bodies join and leave with their nodes, and nodes
// removed from contact handlers are safe.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "platform/layer.h"
#include "platform/node.h"
#include "platform/physics.h"

using namespace eng;

namespace {

// The scene owns the world and the tests only add and remove nodes under layer, never calling
// addBody themselves. This covers the joining and leaving that a world stepped by hand on loose
// nodes does not.
class SceneWorld : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        scene = Scene::createWithPhysics(engine());
        world = scene->physicsWorld();
        world->setGravity({0, -50});
        layer = Node::create(engine());
        scene->addChild(layer);
        engine().director().runWithScene(scene);
        // One frame runs with the scene in place before a test adds nodes, since the tests expect
        // a body to join as soon as its node is added.
        engine().frame(1.0f / 60, false);
    }

    // Returns a node that is not yet in the tree, so its body is in no world until the caller adds
    // it to layer. The masks pair balls with obstacles only.
    NodePtr body(std::shared_ptr<PhysicsBody> b, Vec2 pos, int tag, bool ball) {
        auto n = Node::create(engine());
        n->setContentSize({8, 8});
        n->setAnchor({0.5f, 0.5f});
        n->setPosition(pos);
        n->setTag(tag);
        b->setGroup(ball ? -1 : -2);
        b->setCategoryBitmask(ball ? 1 : 16);
        b->setCollisionBitmask(ball ? 16 : 1);
        b->setContactTestBitmask(ball ? 16 : 1);
        if (!ball) b->setDynamic(false);
        n->setPhysicsBody(b);
        return n;
    }

    std::shared_ptr<Scene> scene;
    // Borrowed from scene, and valid only as long as scene is held.
    PhysicsWorld* world = nullptr;
    NodePtr layer;
};

}  // namespace

TEST_F(SceneWorld, BodiesJoinAndLeaveWithTheirNodes) {
    auto ball = body(PhysicsBody::createCircle(engine(), 4, {0, 1, 0}), {90, 200}, 1000001, true);
    EXPECT_EQ(world->bodyCount(), 0);
    layer->addChild(ball);
    EXPECT_EQ(world->bodyCount(), 1);
    EXPECT_EQ(ball->physicsBody()->world(), world);
    for (int i = 0; i < 60; ++i) engine().frame(1.0f / 60, false);  // automatic stepping
    // One second under gravity of -50 falls 0.5 * 50 * 1 = 25 units; the tolerance covers the
    // error of adding it up in steps.
    EXPECT_NEAR(ball->position().y, 200 - 25, 0.5);
    ball->removeFromParent();
    EXPECT_EQ(world->bodyCount(), 0);
    float y = ball->position().y;
    engine().frame(1.0f / 60, false);
    // Exact equality is meant: with its body out of the world, nothing may write to the node.
    EXPECT_EQ(ball->position().y, y);
    layer->addChild(ball);  // a node can come back
    EXPECT_EQ(world->bodyCount(), 1);
}

TEST_F(SceneWorld, HandlersMayRemoveNodesAndEveryBody) {
    world->setAutoStep(false);
    auto block = body(PhysicsBody::createBox(engine(), {24, 24}), {90, 150}, 100, false);
    auto other = body(PhysicsBody::createBox(engine(), {24, 24}), {140, 150}, 101, false);
    layer->addChild(block);
    layer->addChild(other);
    // Watches the block without owning it, so the test can tell that the removal inside the step
    // really destroyed it.
    std::weak_ptr<Node> watchBlock = block;
    block.reset();  // only the tree holds it now, as with the game's sprites
    int begins = 0, separates = 0;
    // The handlers capture locals by reference, so the world must not step after the test body
    // returns.
    world->addContactListener(
        layer.get(), {
                         [&](PhysicsContact& c) {
                             ++begins;
                             // Block tags are below 1000 and the ball's is 1000001, so this finds
                             // the block in either order.
                             Node* hit = c.nodeA->tag() < 1000 ? c.nodeA : c.nodeB;
                             if (hit->tag() == 100) {
                                 hit->removeFromParent();  // its last owner lets go inside the step
                                 return false;
                             }
                             // Reached only for the second block; it takes out the ball and that
                             // block while the step is still running.
                             world->removeAllBodies();
                             return true;
                         },
                         [&](PhysicsContact&) { ++separates; },
                     });
    auto ball = body(PhysicsBody::createCircle(engine(), 4, {0, 1, 0}), {90, 120}, 1000001, true);
    layer->addChild(ball);
    ball->physicsBody()->setGravityEnable(false);
    // The ball's top at 124 is 14 below the block's face at 138. At 300/180 = 1.67 units a step it
    // touches in about 9 of the 30 steps, and the full run carries it to about 170.
    ball->physicsBody()->setVelocity({0, 300});
    for (int i = 0; i < 10; ++i)
        for (int s = 0; s < 3; ++s) world->step(1.0f / 180);
    EXPECT_EQ(begins, 1);
    EXPECT_TRUE(watchBlock.expired());
    // The ball and the second block remain; the removed block's body left with its node.
    EXPECT_EQ(world->bodyCount(), 2);
    EXPECT_GT(ball->position().y, 150);  // flew on through the removed block

    // Moves the ball under the second block. It still has its upward velocity, because the first
    // contact was refused.
    ball->setPosition({140, 120});
    for (int i = 0; i < 10; ++i)
        for (int s = 0; s < 3; ++s) world->step(1.0f / 180);
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(world->bodyCount(), 0);
    // Leaving the scene afterwards is harmless for bodies already out of the world.
    layer->removeAllChildren();
    engine().frame(1.0f / 60, false);
}

TEST_F(SceneWorld, ChangingBodiesInsideAHandlerTakesEffectAfterTheStep) {
    world->setAutoStep(false);
    auto floor = body(PhysicsBody::createBox(engine(), {180, 20}), {90, 10}, 3, false);
    layer->addChild(floor);
    auto ball = body(PhysicsBody::createCircle(engine(), 4, {0, 1, 0}), {90, 40}, 1000001, true);
    layer->addChild(ball);
    std::shared_ptr<Node> spawned;
    world->addContactListener(
        layer.get(),
        {[&](PhysicsContact& c) {
             Node* b = c.nodeA->tag() > 1000000 ? c.nodeA : c.nodeB;
             // The game's floor: stop and push sideways.
             b->physicsBody()->setVelocity({0, 0});
             // On a body of unit mass this impulse gives 800 units a second sideways.
             b->physicsBody()->applyImpulse({800, 0});
             // A new ball and a disabled old one, mid-step.
             spawned = body(PhysicsBody::createCircle(engine(), 4), {20, 100}, 1000002, true);
             layer->addChild(spawned);
             // The floor is disabled during the very contact being handled, so the step has to
             // finish with it first.
             floor->physicsBody()->setEnabled(false);
             return true;
         },
         nullptr});
    ball->physicsBody()->setVelocity({0, -300});
    for (int i = 0; i < 10; ++i)
        for (int s = 0; s < 3; ++s) world->step(1.0f / 180);
    // Stops here if no contact came, as spawned is dereferenced below.
    ASSERT_TRUE(spawned);
    // Floor, ball and spawned ball: a disabled body still counts.
    EXPECT_EQ(world->bodyCount(), 3);
    // The fall of 16 units takes about 10 steps, leaving some 20 at 800/180 = 4.4 units each,
    // about 89 in all, against the 80 asked for.
    EXPECT_GT(ball->position().x, 90 + 800 * 0.1f);
    EXPECT_LT(spawned->position().y, 100);  // the new ball is in the world and falls
}
