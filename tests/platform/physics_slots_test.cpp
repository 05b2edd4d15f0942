// Bodies and their shapes live in slots that the physics code hands out and takes back.
// These tests churn them as play does (balls and blocks made and dropped in any order, in
// two worlds, some while a step runs) and check that every body keeps its own.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "fixture.h"
#include "platform/node.h"
#include "platform/physics.h"

using namespace eng;

namespace {

class PhysicsSlots : public enginetest::EngineFixture {
protected:
    // A circle, a box or an octagon (whose shape keeps its planes outside the slot) on a
    // node of its own, centred at `at`, in `world`.
    NodePtr make(int kind, Vec2 at, PhysicsWorld& world) {
        std::shared_ptr<PhysicsBody> body;
        if (kind == 0) {
            body = PhysicsBody::createCircle(*engine, 4);
        } else if (kind == 1) {
            body = PhysicsBody::createBox(*engine, {8, 6});
        } else {
            std::vector<Vec2> octagon;
            for (int i = 0; i < 8; ++i)
                octagon.push_back({5 * std::cos(i * 0.785398f), 5 * std::sin(i * 0.785398f)});
            body = PhysicsBody::createPolygon(*engine, octagon);
        }
        auto n = Node::create(*engine);
        n->setContentSize({10, 10});
        n->setAnchor({0.5f, 0.5f});
        n->setPosition(at);
        n->setPhysicsBody(std::move(body));
        world.addBody(n->physicsBody());
        return n;
    }

    std::unique_ptr<PhysicsWorld> newWorld() {
        auto w = std::make_unique<PhysicsWorld>(*engine);
        w->setAutoStep(false);
        w->setGravity({0, 0});
        return w;
    }
};

TEST_F(PhysicsSlots, BodiesMadeAndDroppedInAnyOrderKeepTheirOwnMotion) {
    std::unique_ptr<PhysicsWorld> worlds[2] = {newWorld(), newWorld()};
    struct Live {
        NodePtr node;
        Vec2 velocity;
    };
    std::vector<Live> live;
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
    int made = 0;
    // One step of each world: every body in a world moves by its own velocity.
    auto check = [&](const char* when) {
        std::vector<Vec2> before;
        for (const Live& l : live) before.push_back(l.node->physicsBody()->position());
        for (auto& w : worlds)
            if (w) w->step(1.0f / 180);
        for (size_t i = 0; i < live.size(); ++i) {
            PhysicsBody* b = live[i].node->physicsBody();
            Vec2 v = live[i].velocity, moved = b->position() - before[i];
            EXPECT_EQ(b->velocity(), v) << when << ", body " << live[i].node->tag();
            EXPECT_NEAR(moved.x, v.x / 180, 1e-3) << when << ", body " << live[i].node->tag();
            EXPECT_NEAR(moved.y, v.y / 180, 1e-3) << when << ", body " << live[i].node->tag();
        }
    };
    auto makeOne = [&](PhysicsWorld& w) {
        ++made;
        NodePtr n = make(made % 3, {static_cast<float>(made % 40) * 25, 0}, w);
        n->setTag(made);
        PhysicsBody* b = n->physicsBody();
        b->setCollisionBitmask(0);  // nothing meets: each body moves on its own
        Vec2 v{static_cast<float>(made), -0.5f * static_cast<float>(made)};
        b->setVelocity(v);
        live.push_back({n, v});
    };
    for (int op = 0; op < 600; ++op) {
        size_t r = pick(10);
        if (live.empty() || r < 5) {
            makeOne(*worlds[pick(2)]);
        } else if (r < 8) {
            size_t i = pick(live.size());
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            // Into the other world, keeping its motion.
            PhysicsBody* b = live[pick(live.size())].node->physicsBody();
            worlds[b->world() == worlds[0].get() ? 1 : 0]->addBody(b);
        }
        if (op % 50 == 49) check("while churning");
    }
    // A world goes while its bodies live on, out of every world; bodies made after it must
    // not land on theirs.
    worlds[0].reset();
    std::vector<Live> outlived;
    for (auto it = live.begin(); it != live.end();) {
        if (it->node->physicsBody()->world()) {
            ++it;
        } else {
            outlived.push_back(*it);
            it = live.erase(it);
        }
    }
    ASSERT_FALSE(outlived.empty());
    for (int i = 0; i < 300; ++i) makeOne(*worlds[1]);
    check("after a world went");
    for (const Live& l : outlived) {
        EXPECT_EQ(l.node->physicsBody()->velocity(), l.velocity);
        Vec2 at = l.node->physicsBody()->position();
        EXPECT_NEAR(at.x, l.node->position().x, 1e-3);
        EXPECT_NEAR(at.y, l.node->position().y, 1e-3);
    }
}

// A block dropped from inside a step stays in the space until the step is over; blocks
// made in the same callback must get slots of their own, and every one of them is met.
TEST_F(PhysicsSlots, BodiesDroppedDuringAStepAreMetOnceAndTheirRowsAfterThem) {
    auto world = newWorld();
    std::vector<NodePtr> blocks;
    for (int i = 0; i < 4; ++i) {
        blocks.push_back(make(1, {50, 100 + 60.0f * static_cast<float>(i)}, *world));
        blocks.back()->setTag(i + 1);
        blocks.back()->physicsBody()->setDynamic(false);
    }
    NodePtr ball = make(0, {50, 40}, *world);
    ball->physicsBody()->setContactTestBitmask(-1);
    std::vector<int> met;
    world->addContactListener(nullptr,
                              {[&](PhysicsContact& c) {
                                   Node* block = c.nodeA == ball.get() ? c.nodeB : c.nodeA;
                                   met.push_back(block->tag());
                                   // Broken: its body goes while the step runs, and
                                   // the first four leave a block higher up.
                                   block->setPhysicsBody(nullptr);
                                   if (block->tag() <= 4) {
                                       float y = 500 + 60.0f * static_cast<float>(block->tag() - 1);
                                       blocks.push_back(make(1, {50, y}, *world));
                                       blocks.back()->setTag(block->tag() + 4);
                                       blocks.back()->physicsBody()->setDynamic(false);
                                   }
                                   return false;
                               },
                               nullptr});
    ball->physicsBody()->setVelocity({0, 600});
    for (int i = 0; i < 3 * 120; ++i) world->step(1.0f / 180);
    EXPECT_EQ(met, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(world->bodyCount(), 1);
    EXPECT_EQ(ball->physicsBody()->velocity(), (Vec2{0, 600}));
}

}  // namespace
