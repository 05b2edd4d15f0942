#include <gtest/gtest.h>

#include <cmath>

#include "physics_fixture.h"

using namespace eng;
using test::MovingObstacles;
using test::PhysicsFixture;

namespace {

constexpr PhysicsMaterial kBouncy{0, 1, 0};
constexpr PhysicsMaterial kDead{0, 0, 0};

}  // namespace

TEST_F(PhysicsFixture, ImpulseOnUnitMassIsVelocity) {
    auto ball = makeBall({90, 120});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->applyImpulse({600 * 0.3f, -250});
    Vec2 v = ball->physicsBody()->velocity();
    EXPECT_FLOAT_EQ(v.x, 180);
    EXPECT_FLOAT_EQ(v.y, -250);
    frame();
    EXPECT_NEAR(ball->position().x, 90 + 180 / 60.0, 1e-3);
    EXPECT_NEAR(ball->position().y, 120 - 250 / 60.0, 1e-3);
}

TEST_F(PhysicsFixture, GravityIsPerBody) {
    auto falling = makeBall({40, 200});
    auto resting = makeBall({120, 200});
    resting->physicsBody()->setGravityEnable(false);
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_NEAR(falling->physicsBody()->velocity().y, -50, 0.01);
    EXPECT_NEAR(falling->position().y, 200 - 25, 0.3);
    EXPECT_EQ(resting->position().y, 200);
}

TEST_F(PhysicsFixture, BallsNeverTouchEachOther) {
    auto a = makeBall({50, 100});
    auto b = makeBall({70, 100});
    for (auto* n : {a.get(), b.get()}) n->physicsBody()->setGravityEnable(false);
    a->physicsBody()->setVelocity({300, 0});
    b->physicsBody()->setVelocity({-300, 0});
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(begins, 0);
    EXPECT_FLOAT_EQ(a->physicsBody()->velocity().x, 300);
    EXPECT_FLOAT_EQ(b->physicsBody()->velocity().x, -300);
    EXPECT_GT(a->position().x, 70);  // passed through each other
}

TEST_F(PhysicsFixture, BallBouncesOffAWallOfRestitutionOneAtFullSpeed) {
    makeStaticBox({10, 125}, {20, 250}, kBouncy, /*tag=*/5);
    for (float vy : {0.0f, 150.0f, -220.0f}) {
        auto ball = makeBall({60, 125});
        ball->physicsBody()->setGravityEnable(false);
        Vec2 v{-300, vy};
        ball->physicsBody()->setVelocity(v);
        for (int i = 0; i < 20; ++i) frame();
        Vec2 after = ball->physicsBody()->velocity();
        EXPECT_NEAR(after.x, 300, 0.5) << "vy " << vy;
        EXPECT_NEAR(after.y, vy, 0.5) << "vy " << vy;
        removeNode(ball);
    }
    EXPECT_EQ(begins, 3);
    EXPECT_EQ(lastTags, (std::pair<int, int>{1000001, 5}));
}

TEST_F(PhysicsFixture, BallLandingOnAFloorOfRestitutionZeroStopsBouncing) {
    makeStaticBox({90, 10}, {180, 20}, kDead, 3);
    auto ball = makeBall({90, 60});
    ball->physicsBody()->setVelocity({0, -300});
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_EQ(begins, 1);
    float restY = ball->position().y;
    EXPECT_NEAR(restY, 20 + 4, 0.2);  // radius 4 on the floor's top face
    EXPECT_NEAR(ball->physicsBody()->velocity().y, 0, 1.0);
    for (int i = 0; i < 60; ++i) {
        frame();
        ASSERT_NEAR(ball->position().y, restY, 0.1) << "bounced at frame " << i;
    }
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(separates, 0);
}

TEST_F(PhysicsFixture, FalseBeginLetsTheBallFlyThroughTheBlock) {
    auto block = makeStaticBox({90, 150}, {24, 24}, kBouncy, 100);
    beginResult = false;
    auto ball = makeBall({90, 100});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({0, 300});
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(separates, 1);  // the separation of an ignored pair is reported too
    EXPECT_GT(ball->position().y, 170);
    EXPECT_FLOAT_EQ(ball->physicsBody()->velocity().y, 300);
    // Once apart, the pair is judged afresh: this time the block answers true.
    beginResult = true;
    ball->physicsBody()->setVelocity({0, -300});
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(begins, 2);
    EXPECT_NEAR(ball->physicsBody()->velocity().y, 300, 0.5);
}

TEST_F(PhysicsFixture, UnreportedPairsStillCollideAndClearedMasksPassEverything) {
    auto wall = makeStaticBox({10, 125}, {20, 250}, kBouncy, 5);
    wall->physicsBody()->setContactTestBitmask(0);
    auto ball = makeBall({60, 125});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setContactTestBitmask(0);
    ball->physicsBody()->setVelocity({-300, 0});
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(begins, 0);
    EXPECT_NEAR(ball->physicsBody()->velocity().x, 300, 0.5);

    // A returning ball: category, collision and contact-test all 0.
    auto ghost = makeBall({60, 125});
    ghost->physicsBody()->setGravityEnable(false);
    for (auto set : {&PhysicsBody::setCategoryBitmask, &PhysicsBody::setCollisionBitmask,
                     &PhysicsBody::setContactTestBitmask})
        (ghost->physicsBody()->*set)(0);
    ghost->physicsBody()->setVelocity({-300, 0});
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_LT(ghost->position().x, 0);
    EXPECT_EQ(begins, 0);
}

// Blocks are 24 units wide on a 25-unit grid; the ball crosses at most 309/180 = 1.7 units
// per step, well under its radius, so no angle finds a way through.
TEST_F(PhysicsFixture, FastBallDoesNotTunnelThroughABlockOrAWall) {
    makeStaticBox({-22, 125}, {64, 400}, kBouncy, 5);  // wall, inner face at x = 10
    const Vec2 centre{150, 300};
    makeStaticBox(centre, {24, 24}, kBouncy, 100);  // a block, well away from the wall shots
    int shots = 0;
    for (int deg = -60; deg <= 60; deg += 5) {
        float a = deg * 3.14159265f / 180;
        // At the wall.
        auto ball = makeBall({40, 125});
        ball->physicsBody()->setGravityEnable(false);
        ball->physicsBody()->setVelocity({-309 * std::cos(a), 309 * std::sin(a)});
        for (int i = 0; i < 30; ++i) frame();
        EXPECT_GT(ball->position().x, 10) << deg;
        EXPECT_GT(ball->physicsBody()->velocity().x, 0) << deg;
        removeNode(ball);
        // Straight at the block's centre, from any side of it.
        Vec2 dir{std::sin(a), std::cos(a)};
        if (deg % 10 == 0) dir = dir * -1.0f;
        ball = makeBall(centre - dir * 50.0f);
        ball->physicsBody()->setGravityEnable(false);
        ball->physicsBody()->setVelocity(dir * 309.0f);
        for (int i = 0; i < 30; ++i) frame();
        Vec2 off = ball->position() - centre;
        Vec2 v = ball->physicsBody()->velocity();
        EXPECT_LT(off.x * dir.x + off.y * dir.y, -12) << deg;
        EXPECT_LT(v.x * dir.x + v.y * dir.y, 0) << deg;
        removeNode(ball);
        shots += 2;
    }
    EXPECT_EQ(begins, shots);
}

TEST_P(MovingObstacles, StaticBodiesFollowEveryParent) {
    // The block container slides down; a hexagon spins inside it.
    auto container = Node::create(engine());
    container->setPosition({5, 40});
    root->addChild(container);
    auto hex = makeStaticHexagon(container.get(), {60, 100}, 12);
    frame();
    expectBodyAtNode(*hex);
    for (int i = 0; i < 30; ++i) {
        container->setPosition(container->position() + Vec2{0, -25.0f / 171});
        hex->setRotation(hex->rotation() + 3);
        frame();
        expectBodyAtNode(*hex);
    }
    // A jump (the board pushed back up) is a placement, not a sweep.
    container->setPosition(container->position() + Vec2{0, 150});
    frame();
    expectBodyAtNode(*hex);
}

TEST_P(MovingObstacles, BallBouncesOffABlockWhereTheContainerHasMovedIt) {
    auto container = Node::create(engine());
    root->addChild(container);
    auto block = makeStaticBox(container.get(), {90, 200}, {24, 24}, kBouncy, 100);
    frame();
    container->setPosition({0, -60});  // the block now spans y 128..152
    for (int i = 0; i < 3; ++i) {
        frame();
        container->setPosition(container->position() + Vec2{0, -0.5f});
    }
    auto ball = makeBall({90, 80});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({0, 300});
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(begins, 1);
    EXPECT_LT(ball->physicsBody()->velocity().y, 0);
    EXPECT_LT(ball->position().y, 130);
}

INSTANTIATE_TEST_SUITE_P(Modes, MovingObstacles,
                         ::testing::Values(MovingStatics::Kinematic, MovingStatics::Reindex),
                         [](const auto& info) {
                             return info.param == MovingStatics::Kinematic ? "Kinematic"
                                                                           : "Reindex";
                         });

TEST_F(PhysicsFixture, ScalingTheNodeGrowsTheCircle) {
    makeStaticBox({10, 125}, {20, 250}, kBouncy, 5);                         // face at x = 20
    auto ball = makeBall({20 + 5, 125}, /*frameWidth=*/40, /*scale=*/0.2f);  // radius 4
    ball->physicsBody()->setGravityEnable(false);
    frame();
    EXPECT_EQ(begins, 0);
    ball->setScale(0.3f);  // radius 6 now overlaps the wall
    frame();
    EXPECT_EQ(begins, 1);
}

TEST_F(PhysicsFixture, ScalingTheNodeStretchesTheBox) {
    // The ceiling: a 32-unit frame scaled 7 x 1, so 224 wide.
    auto ceiling = makeStaticBox({90, 200}, {32, 32}, kBouncy, 2);
    ceiling->setScale(7, 1);
    auto ball = makeBall({-10, 150});  // under the ceiling's stretched left end only
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({0, 300});
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(begins, 1);
    EXPECT_LT(ball->physicsBody()->velocity().y, 0);
}

TEST_F(PhysicsFixture, DynamicMotionIsWrittenInTheParentsSpace) {
    auto layer = Node::create(engine());
    layer->setPosition({30, -20});
    layer->setScale(2);
    root->addChild(layer);
    auto ball = makeBall(layer.get(), {10, 50});
    ball->physicsBody()->setGravityEnable(false);
    frame();
    EXPECT_NEAR(ball->position().x, 10, 1e-3);
    ball->physicsBody()->setVelocity({120, 0});  // world units per second
    for (int i = 0; i < 60; ++i) frame();
    // 120 world units are 60 of the layer's units.
    EXPECT_NEAR(ball->position().x, 70, 0.01);
    EXPECT_NEAR(ball->position().y, 50, 1e-3);
    // Game code moving the node moves the body (a returning ball put at the muzzle).
    ball->setPosition({0, 0});
    ball->physicsBody()->setVelocity({0, 0});
    frame();
    EXPECT_NEAR(ball->position().x, 0, 1e-3);
}

// The steps of one frame follow what moved between them: a node, its parent, a body
// re-enabled; and write back what did not.
TEST_F(PhysicsFixture, StepsFollowNodesMovedBetweenThem) {
    auto layer = Node::create(engine());
    root->addChild(layer);
    auto ball = makeBall(layer.get(), {10, 50});
    ball->physicsBody()->setGravityEnable(false);
    world->step(1.0f / 180);
    ball->setPosition({40, 60});
    world->step(1.0f / 180);
    EXPECT_NEAR(ball->physicsBody()->position().x, 40, 1e-3);
    layer->setPosition({5, 0});
    world->step(1.0f / 180);
    EXPECT_NEAR(ball->physicsBody()->position().x, 45, 1e-3);
    ball->physicsBody()->setVelocity({180, 0});
    world->step(1.0f / 180);  // nothing moved in between: the body's own motion comes back
    EXPECT_NEAR(ball->position().x, 41, 1e-3);
    ball->physicsBody()->setEnabled(false);
    world->step(1.0f / 180);
    ball->setPosition({20, 60});
    ball->physicsBody()->setEnabled(true);
    world->step(1.0f / 180);  // placed at 25, then one step at 180 units a second
    EXPECT_NEAR(ball->physicsBody()->position().x, 26, 1e-3);
}

// The passes keep their own lists of the balls and of the still bodies: a body changing
// kind, leaving, coming back or moving to another node between steps is followed as what
// it is now, and the other balls go on being written back.
TEST_F(PhysicsFixture, BodiesChangingKindOrNodeBetweenStepsAreFollowedAsTheyAreNow) {
    auto body = PhysicsBody::createCircle(engine(), 20, kBouncy);
    body->setDynamic(false);
    auto ball = attach(root.get(), body, {10, 50}, {40, 40}, 1000001);
    ball->setScale(0.2f);
    auto other = makeBall({100, 50});
    for (auto* n : {ball.get(), other.get()}) n->physicsBody()->setGravityEnable(false);
    other->physicsBody()->setVelocity({180, 0});
    frame();
    EXPECT_NEAR(other->position().x, 103, 1e-3);

    body->setDynamic(true);  // now its node follows it
    body->setVelocity({0, 180});
    frame();
    EXPECT_NEAR(ball->position().y, 53, 1e-3);
    EXPECT_NEAR(other->position().x, 106, 1e-3);

    body->setDynamic(false);  // and now it follows its node
    ball->setPosition({20, 50});
    frame();
    expectBodyAtNode(*ball);
    EXPECT_NEAR(other->position().x, 109, 1e-3);
    body->setDynamic(true);

    world->removeBody(other->physicsBody());
    body->setVelocity({0, 180});
    frame();
    EXPECT_NEAR(other->position().x, 109, 1e-3);  // out of the world: left where it was
    EXPECT_NEAR(ball->position().y, 53, 1e-3);
    world->addBody(other->physicsBody());
    frame();
    EXPECT_NEAR(other->position().x, 112, 1e-3);

    // The body leaves its node for a new one, which it then moves.
    ball->setPhysicsBody(nullptr);
    auto next = Node::create(engine());
    next->setContentSize({40, 40});
    next->setAnchor({0.5f, 0.5f});
    next->setScale(0.2f);
    next->setPosition({60, 70});
    root->addChild(next);
    next->setPhysicsBody(body);
    world->addBody(body.get());
    body->setVelocity({0, 180});
    frame();
    EXPECT_NEAR(next->position().y, 73, 1e-3);
    EXPECT_NEAR(ball->position().y, 56, 1e-3);  // its old node stays where the body left it
    EXPECT_NEAR(other->position().x, 115, 1e-3);
}

// Between two sub-steps the sync looks again only at the still bodies that were not at
// rest, unless a node moved: a node moved by a contact handler inside the step, or one
// below a ball's node that the write-back moved, is followed on the next sub-step.
TEST_F(PhysicsFixture, StillBodiesFollowNodesMovedInsideAStepOrByTheWriteBack) {
    auto block = makeStaticBox({90, 150}, {24, 24}, kBouncy, 100);
    auto ball = makeBall({90, 100});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({0, 900});
    onBegin = [&](PhysicsContact&) {
        block->setPosition({200, 150});
        return false;
    };
    for (int i = 0; i < 30 && begins == 0; ++i) world->step(1.0f / 180);
    ASSERT_EQ(begins, 1);
    world->step(1.0f / 180);
    expectBodyAtNode(*block);

    // A still body on a node carried by a ball, at rest until the ball sets off: no node
    // is moved but by the write-back.
    auto rider = Node::create(engine());
    rider->setContentSize({10, 10});
    rider->setAnchor({0.5f, 0.5f});
    rider->setPosition({20, 20});
    ball->addChild(rider);
    auto body = PhysicsBody::createBox(engine(), {10, 10}, kBouncy);
    body->setDynamic(false);
    rider->setPhysicsBody(body);
    world->addBody(body.get());
    ball->physicsBody()->setVelocity({0, 0});
    for (int i = 0; i < 6; ++i) world->step(1.0f / 180);
    ball->physicsBody()->setVelocity({0, 900});
    for (int i = 0; i < 4; ++i) {
        world->step(1.0f / 180);
        // The rider's body is where its node was before this step's write-back moved the
        // ball on by 5.
        Vec2 want = rider->convertToWorldSpace({5, 5});
        EXPECT_NEAR(body->position().x, want.x, 1e-3) << i;
        EXPECT_NEAR(body->position().y, want.y - 5, 1e-2) << i;
    }
}

TEST_F(PhysicsFixture, RemovalsInsideCallbacksTakeEffectAfterTheStep) {
    auto a = makeStaticBox({90, 150}, {24, 24}, kBouncy, 100);
    auto b = makeStaticBox({140, 150}, {24, 24}, kBouncy, 101);
    onBegin = [&](PhysicsContact& c) {
        Node* block = c.nodeA->tag() >= 100 && c.nodeA->tag() < 1000 ? c.nodeA : c.nodeB;
        world->removeBody(block->physicsBody());
        block->setPhysicsBody(nullptr);  // the body is destroyed while the space is locked
        return false;
    };
    auto ball = makeBall({90, 100});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({0, 300});
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(world->bodyCount(), 2);  // ball and the other block

    onBegin = [&](PhysicsContact&) {
        world->removeAllBodies();
        return true;
    };
    ball->setPosition({140, 100});
    ball->physicsBody()->setVelocity({0, 300});
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(world->bodyCount(), 0);
    EXPECT_FALSE(ball->physicsBody()->isEnabled());
    Vec2 p = ball->position();
    frame();
    EXPECT_EQ(ball->position(), p);  // out of the world: nothing moves it
}

TEST_F(PhysicsFixture, DisabledBodiesAreOutOfTheWorld) {
    auto wall = makeStaticBox({10, 125}, {20, 250}, kBouncy, 5);
    wall->physicsBody()->setEnabled(false);
    auto ball = makeBall({40, 125});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({-300, 0});
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_LT(ball->position().x, 0);
    EXPECT_EQ(begins, 0);
    wall->physicsBody()->setEnabled(true);
    ball->setPosition({40, 125});
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(begins, 1);
}

TEST_F(PhysicsFixture, ListenerIsServedOnlyWhileItsOwnerRuns) {
    makeStaticBox({10, 125}, {20, 250}, kBouncy, 5);
    owner->onExit();
    auto ball = makeBall({40, 125});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({-300, 0});
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(begins, 0);
    EXPECT_GT(ball->physicsBody()->velocity().x, 0);  // still bounced
}

// A screen that is destroyed without removing its listener (a layer dropped on restart
// while the root scene's world lives on) must not be called back or even looked at.
TEST_F(PhysicsFixture, ListenerOfADestroyedOwnerIsDropped) {
    makeStaticBox({10, 125}, {20, 250}, kBouncy, 5);
    owner.reset();  // the only reference: the listener's owner is gone
    auto ball = makeBall({40, 125});
    ball->physicsBody()->setGravityEnable(false);
    ball->physicsBody()->setVelocity({-300, 0});
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(begins, 0);
    EXPECT_GT(ball->physicsBody()->velocity().x, 0);
}

// Moving bodies meet unless they share a group, whatever index the world keeps them in, and
// a body that changes group mid-flight is paired by its new group from the next step on.
struct GroupCase {
    const char* name;
    int groupA, groupB;
    int laterGroupB;  // set on b after the first frame
    bool meet;
};

class MovingGroups : public PhysicsFixture, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(MovingGroups, DynamicBodiesMeetUnlessTheyShareAGroup) {
    const GroupCase& c = GetParam();
    auto a = makeBall({50, 100});
    auto b = makeBall({90, 100});
    int groups[2] = {c.groupA, c.groupB};
    PhysicsBody* bodies[2] = {a->physicsBody(), b->physicsBody()};
    for (int i = 0; i < 2; ++i) {
        bodies[i]->setGravityEnable(false);
        bodies[i]->setGroup(groups[i]);
        bodies[i]->setCategoryBitmask(1);
        bodies[i]->setCollisionBitmask(1);
        bodies[i]->setContactTestBitmask(1);
    }
    bodies[0]->setVelocity({300, 0});
    bodies[1]->setVelocity({-300, 0});
    frame();
    EXPECT_EQ(begins, 0);  // still apart
    bodies[1]->setGroup(c.laterGroupB);
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(begins > 0, c.meet);
    EXPECT_EQ(a->position().x < b->position().x, c.meet);  // bounced back, or passed through
}

INSTANTIATE_TEST_SUITE_P(Physics, MovingGroups,
                         ::testing::Values(GroupCase{"same_group", -1, -1, -1, false},
                                           GroupCase{"two_groups", -1, -2, -2, true},
                                           GroupCase{"group_and_none", -1, 0, 0, true},
                                           GroupCase{"no_groups", 0, 0, 0, true},
                                           GroupCase{"leaves_the_group", -1, -1, -3, true},
                                           GroupCase{"leaves_for_none", -1, -1, 0, true},
                                           GroupCase{"joins_the_group", -1, 0, -1, false}),
                         [](const auto& info) { return std::string(info.param.name); });
