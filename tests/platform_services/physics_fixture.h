// A physics world with the game's bodies on plain nodes, stepped the way the game layer
// steps it: three steps of 1/180 s per frame.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine_fixture.h"
#include "platform/node.h"
#include "platform/physics.h"

namespace test {

using namespace eng;

// Every contact the world reports lands in begins, separates and lastTags, which count across the
// whole test, so a test that fires several balls compares running totals. Automatic stepping is
// off: nothing moves until a test calls frame() or world->step().
class PhysicsFixture : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        world = std::make_unique<PhysicsWorld>(engine());
        world->setGravity({0, -50});
        world->setAutoStep(false);
        root = Node::create(engine());
        owner = Node::create(engine());
        // No scene runs here to enter the owner, so it is entered by hand; while it is not
        // running, its listener gets no callbacks.
        owner->onEnter();
        world->addContactListener(
            owner.get(), {
                             [this](PhysicsContact& c) {
                                 ++begins;
                                 // The two nodes may come in either order, so the ball, known by
                                 // its tag of 1000000 or more, is put first: ball 1000001 on wall
                                 // 5 gives {1000001, 5} both ways round.
                                 bool aBall = c.nodeA->tag() >= 1000000;
                                 lastTags = aBall ? std::pair{c.nodeA->tag(), c.nodeB->tag()}
                                                  : std::pair{c.nodeB->tag(), c.nodeA->tag()};
                                 return onBegin ? onBegin(c) : beginResult;
                             },
                             [this](PhysicsContact&) { ++separates; },
                         });
    }
    void TearDown() override {
        // Nodes outlive the world here, as game records may keep them.
        world.reset();
        // The owner is left to its member destructor, which still runs before the base class frees
        // the engine.
        root.reset();
    }

    void frame() {
        for (int i = 0; i < 3; ++i) world->step(1.0f / 180);
    }

    // The centred anchor makes pos the centre of both node and shape. The body is added to the
    // world by hand, as root belongs to no scene.
    NodePtr attach(Node* parent, std::shared_ptr<PhysicsBody> body, Vec2 pos, Size size, int tag) {
        auto n = Node::create(engine());
        n->setContentSize(size);
        n->setAnchor({0.5f, 0.5f});
        n->setPosition(pos);
        n->setTag(tag);
        parent->addChild(n);
        n->setPhysicsBody(std::move(body));
        world->addBody(n->physicsBody());
        return n;
    }

    // Each side's collision mask names the other's category, 1 against 16, so balls meet
    // obstacles; two balls share group -1 and pass through each other.
    static void gameFilter(PhysicsBody& b, bool ball) {
        b.setGroup(ball ? -1 : -2);
        b.setCategoryBitmask(ball ? 1 : 16);
        b.setCollisionBitmask(ball ? 16 : 1);
        b.setContactTestBitmask(ball ? 16 : 1);
    }

    // A ball as the game makes it: a frame `frameWidth` wide scaled by `scale`, circle of
    // half the frame's width.
    NodePtr makeBall(Node* parent, Vec2 pos, float frameWidth = 40, float scale = 0.2f) {
        auto body = PhysicsBody::createCircle(engine(), 0.5f * frameWidth, {0, 1, 0});
        gameFilter(*body, true);
        auto n = attach(parent, body, pos, {frameWidth, frameWidth}, 1000001);
        // The circle is built at full frame size and shrinks with its node: radius 20 at scale 0.2
        // acts as radius 4.
        n->setScale(scale);
        return n;
    }
    NodePtr makeBall(Vec2 pos, float frameWidth = 40, float scale = 0.2f) {
        return makeBall(root.get(), pos, frameWidth, scale);
    }

    NodePtr makeStaticBox(Node* parent, Vec2 pos, Size size, PhysicsMaterial m, int tag) {
        auto body = PhysicsBody::createBox(engine(), size, m);
        body->setDynamic(false);
        gameFilter(*body, false);
        return attach(parent, body, pos, size, tag);
    }
    NodePtr makeStaticBox(Vec2 pos, Size size, PhysicsMaterial m, int tag) {
        return makeStaticBox(root.get(), pos, size, m, tag);
    }

    NodePtr makeStaticHexagon(Node* parent, Vec2 pos, float radius) {
        std::vector<Vec2> pts;
        // Corners lie 60 degrees apart, counterclockwise from {radius, 0}, around the node's
        // centre.
        for (int i = 0; i < 6; ++i)
            pts.push_back({radius * std::cos(i * 1.0471976f), radius * std::sin(i * 1.0471976f)});
        auto body = PhysicsBody::createPolygon(engine(), pts, {0, 1, 0});
        body->setDynamic(false);
        gameFilter(*body, false);
        return attach(parent, body, pos, {2 * radius, 2 * radius}, 100);
    }

    void removeNode(const NodePtr& n) {
        // The body is looked up through the node, so it leaves the world while the node still
        // holds it.
        world->removeBody(n->physicsBody());
        n->removeFromParent();
    }

    void expectBodyAtNode(const Node& n) {
        Size s = n.contentSize();
        Vec2 want = n.convertToWorldSpace({s.width / 2, s.height / 2});
        Vec2 got = n.physicsBody()->position();
        EXPECT_NEAR(got.x, want.x, 1e-3);
        EXPECT_NEAR(got.y, want.y, 1e-3);
        // Whole turns are folded away, so 363 degrees matches 3.
        float turn = std::remainder(n.physicsBody()->rotation() - n.rotation(), 360.0f);
        EXPECT_NEAR(turn, 0, 1e-2);
    }

    std::unique_ptr<PhysicsWorld> world;
    NodePtr root, owner;
    int begins = 0, separates = 0;
    std::pair<int, int> lastTags;
    bool beginResult = true;
    // When set, it decides the begin result and beginResult is ignored.
    std::function<bool(PhysicsContact&)> onBegin;
};

class MovingObstacles : public PhysicsFixture, public ::testing::WithParamInterface<MovingStatics> {
protected:
    void SetUp() override {
        PhysicsFixture::SetUp();
        // The mode is set before a test adds its first body.
        world->setMovingStatics(GetParam());
    }
};

}  // namespace test
