// Aiming, firing and the contact rules, on the shared helpers and through the layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "endless/phy_game_layer.h"
#include "game_fixture.h"
#include "play/play_rules.h"

using endless_test::Game;
using eng::Vec2;

// A factor of 1.03 gives 300 * 1.03 = 309, whatever the angle. The 7.5 steps are exact in binary,
// so the loop reaches both 75-degree stops and passes through 0.
TEST(Firing, LaunchSpeedIsThreeHundredTimesTheSpeedFactorAtAnyAngle) {
    for (float a = -75; a <= 75; a += 7.5f) {
        play::FiringPair p = play::firing_pair(a, 1.03f);
        EXPECT_NEAR(play::launch_impulse(p).length(), 309.0f, 0.01f) << a;
        Vec2 m = play::muzzle_point({0, 0}, p);
        EXPECT_NEAR(m.length(), 19.5f, 0.001f) << a;
        // The straight-up shot at 0 is left out because it has no sideways part to compare.
        if (a > 0) {
            EXPECT_GT(play::launch_impulse(p).x, 0) << "positive angles aim right";
        }
    }
}

TEST(Aim, FingerAngleKeepsItsSideUnderTheCannon) {
    const Vec2 L{240, 40};
    // A finger level with the launch point has no height to divide by, so the result must be a
    // full 90 with the sign of its side.
    EXPECT_FLOAT_EQ(play::finger_angle({250, 40}, L, 250, 240), 90);
    EXPECT_FLOAT_EQ(play::finger_angle({230, 40}, L, 230, 240), -90);
    // The angle is converted with 3.14, so a true diagonal reads about 45.023; the tolerance is
    // tight enough to reject an exact 45.
    EXPECT_NEAR(play::finger_angle({250, 50}, L, 250, 240), atanf(1) / 3.14 * 180, 1e-4);
    // Below the launch line: the last x seen above it decides the side.
    float right = play::finger_angle({235, 30}, L, 250, 240);
    // Same touch as before, left of the cannon and 10 below it. Only the third argument differs:
    // 250 is right of the centre 240 and 230 is left of it, and that alone picks the sign.
    float left = play::finger_angle({235, 30}, L, 230, 240);
    EXPECT_GT(right, 90);
    EXPECT_LT(left, -90);
}

TEST(Aim, SeventyFiveDegreeStopWithoutDeadZone) {
    const Vec2 L{240, 40};
    play::Aim aim;
    float a = 0;
    EXPECT_FALSE(aim.move({260, 60}, L, 240, a)) << "no aiming touch yet";
    aim.begin({240, 140}, L, 240, 0);
    // The finger stands at almost 90 degrees here, so the cannon is held at its stop.
    ASSERT_TRUE(aim.move({400, 41}, L, 240, a));
    EXPECT_FLOAT_EQ(a, 75);
    // Back a little: the cannon turns back at once.
    float before = play::finger_angle({400, 41}, L, 400, 240);
    // The finger angle drops from about 89.7 to 82.9, still beyond 75. The cannon must
    // nevertheless turn back by that difference, to about 68.2, because turning follows the change
    // in finger angle and the overshoot is not stored.
    float back = play::finger_angle({400, 60}, L, 400, 240);
    ASSERT_TRUE(aim.move({400, 60}, L, 240, a));
    EXPECT_NEAR(a, 75 - (before - back), 1e-3);
    EXPECT_LT(a, 75);
    aim.end();
    EXPECT_FALSE(aim.move({250, 60}, L, 240, a));
}

TEST(GuideDots, MirroredOnTheWallsWithTheirRotationNegated) {
    Game g;
    auto& l = *g.layer;
    l.shift_cannon_angle(60);
    EXPECT_FLOAT_EQ(l.barrel()->rotation(), 60);
    const float cx = l.setup().center.x;
    bool mirrored = false;
    for (const auto& dot : l.guide_dots().dots()) {
        // The guide is folded back at 90 units either side of the centre; the small margin only
        // absorbs float rounding.
        EXPECT_GE(dot->position().x, cx - 90 - 1e-3);
        EXPECT_LE(dot->position().x, cx + 90 + 1e-3);
        EXPECT_EQ(dot->opacity(), 255);
        if (dot->rotation() == -60) mirrored = true;
    }
    EXPECT_TRUE(mirrored);
    // The first dot is 6 frames out along the aim.
    play::FiringPair p = play::firing_pair(60, l.setup().speed_factor);
    const auto& first = *l.guide_dots().dots()[0];
    // Six frames at 600 * r a second make 60 * r of height, and x is that height times t. Only y
    // carries the extra drop of 21/72, about 0.29.
    EXPECT_NEAR(first.position().x, l.setup().launch_point.x + p.t * 600 * p.r / 60 * 6, 1e-3);
    EXPECT_NEAR(first.position().y, l.setup().launch_point.y + 600 * p.r / 60 * 6 - 21.0f / 72,
                1e-3);
}

TEST(Contacts, FloorPushesAFallingBallAndLeavesASlidingOne) {
    Game g({}, 3);
    auto& l = *g.layer;
    auto ball = l.board().balls()[0].sprite;
    auto* body = ball->physicsBody();
    ASSERT_NE(body, nullptr);
    auto floorLeft = l.childByTag(play::kTagFloorLeft);
    auto floorRight = l.childByTag(play::kTagFloorRight);
    ASSERT_TRUE(floorLeft && floorRight);

    body->setVelocity({30, -120});
    // The floor comes first in this contact and second in the next one, so the handler has to find
    // the ball on either side. The floor's body is null in both, so the rule must work from the
    // nodes.
    eng::PhysicsContact c{floorLeft.get(), ball.get(), nullptr, body};
    EXPECT_TRUE(l.on_contact_begin(c));
    EXPECT_NEAR(body->velocity().x, 800, 1e-3);
    EXPECT_NEAR(body->velocity().y, 0, 1e-3);

    body->setVelocity({-800, 0});  // already sliding
    eng::PhysicsContact right{ball.get(), floorRight.get(), body, nullptr};
    EXPECT_TRUE(l.on_contact_begin(right));
    EXPECT_NEAR(body->velocity().x, -800, 1e-3);

    // Falling straight down gives no sideways direction to keep; the right floor supplies it and
    // sends the ball left.
    body->setVelocity({0, -50});
    EXPECT_TRUE(l.on_contact_begin(right));
    EXPECT_NEAR(body->velocity().x, -800, 1e-3);
}

TEST(Contacts, CannonBaseRefiresAlongTheAim) {
    Game g;
    auto& l = *g.layer;
    l.start_game();
    l.shift_cannon_angle(30);
    auto ball = l.board().balls()[0].sprite;
    eng::PhysicsContact c{l.cannon_base().get(), ball.get(), l.cannon_base()->physicsBody(),
                          ball->physicsBody()};
    EXPECT_FALSE(l.on_contact_begin(c)) << "a returning ball passes through the base";
    EXPECT_EQ(ball->physicsBody()->categoryBitmask(), 0);
    // The relaunch is checked after two frames: the contact itself only clears the category mask,
    // and the mask comes back with the new velocity.
    g.frames(2);
    EXPECT_EQ(ball->physicsBody()->categoryBitmask(), 1);
    Vec2 v = ball->physicsBody()->velocity();
    EXPECT_NEAR(v.length(), 309, 3) << "less a frame or two of gravity";
    // x is passed before y so that the angle is measured from straight up and grows to the right,
    // as the aim does.
    EXPECT_NEAR(std::atan2(v.x, v.y) * 180 / 3.14159265, 30, 0.5);
}

// A real block hit by a real ball through the contact handler.
class BlockHits : public ::testing::Test {
protected:
    // Must be declared before l, which binds to this game's layer during construction.
    Game g{{{"power", 2}}};
    PhyGameLayer& l = *g.layer;

    void SetUp() override {
        l.start_game();
        g.seconds(1);  // blocks faded in, balls armed
    }
    // Calls the handler directly, so no flight or collision is simulated. The result tells whether
    // the ball bounces (true) or passes through (false).
    bool hit(Board::Block& b, eng::Node& ball) {
        eng::PhysicsContact c{&ball, b.sprite.get(), ball.physicsBody(), b.sprite->physicsBody()};
        return l.on_contact_begin(c);
    }
};

// Power two against a block's number: while the number is above the damage it drops by two
// and pays three a point; at or below the damage the block breaks and pays only what was left.
TEST_F(BlockHits, APowerTwoBallTakesTwoUntilTheNumberIsNoMoreThanTwo) {
    struct Case {
        int hits;
        std::vector<std::string> texts;  // the number after each hit that does not break
        std::vector<int> scores;         // the score gained after each hit
    };
    // With 5 hits: 5 to 3 pays 6, 3 to 1 pays 6 more, and the last 1 pays 3, making 15. Scores has
    // one entry more than texts, for the breaking hit.
    const Case cases[] = {{5, {"3", "1"}, {6, 12, 15}},
                          {3, {"1"}, {6, 9}},
                          {2, {}, {6}},  // hits equal to the damage: one hit breaks it
                          {1, {}, {3}}};
    auto& ball = *l.board().balls()[0].sprite;
    ASSERT_EQ(ball.opacity(), 255);
    auto& records = l.board_for_test().records_for_test();
    size_t index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hits);
        // The index never moves back, so each case gets an untouched ordinary square.
        while (index < records.size() &&
               (records[index].kind != play::kKindSquare || records[index].boss != 0))
            ++index;
        ASSERT_LT(index, records.size()) << "a square for each case";
        auto& b = records[index++];
        b.hits = c.hits;
        // Score and broken count carry over from case to case, so gains are measured from here.
        const int score = l.board().score(), broken = l.board().blocks_broken();
        for (size_t i = 0; i < c.scores.size(); ++i) {
            EXPECT_TRUE(hit(b, ball)) << "the ball bounces, also off a breaking block";
            EXPECT_EQ(l.board().score() - score, c.scores[i]) << i;
            if (i < c.texts.size()) {
                EXPECT_EQ(b.label->string(), c.texts[i]);
                EXPECT_NE(b.kind, play::kKindGone);
            }
        }
        EXPECT_EQ(b.kind, play::kKindGone);
        EXPECT_EQ(l.board().blocks_broken(), broken + 1);
        EXPECT_EQ(l.hud().score_label()->string(), std::to_string(l.board().score()));
        EXPECT_FALSE(hit(b, ball)) << "a broken block is ignored";
        g.frames(2);
        EXPECT_FALSE(b.sprite->parent()) << "removed through an action";
    }
}

TEST_F(BlockHits, DamageDoublesForBigAndSpecialBalls) {
    auto& ball = *l.board().balls()[0].sprite;
    EXPECT_EQ(play::ball_damage(ball, 3), 3);
    // Damage is read from the sprite itself, so scaling it is enough to turn 3 into 6.
    ball.setScale(0.3f);
    EXPECT_EQ(play::ball_damage(ball, 3), 6);
    auto special = play::make_special_ball(g.engine, {0, 0});
    EXPECT_EQ(play::ball_damage(*special, 1), 2);
}

TEST_F(BlockHits, UnarmedBallPassesThrough) {
    auto& b = l.board_for_test().records_for_test()[2];
    auto& ball = *l.board().balls()[1].sprite;
    // Just short of the full 255 already counts as unarmed.
    ball.setOpacity(253);
    int hits = b.hits;
    EXPECT_FALSE(hit(b, ball));
    EXPECT_EQ(b.hits, hits);
}

TEST_F(BlockHits, BrokenCircleGivesOneBallLater) {
    l.board().container()->stopAllActions();
    l.board_for_test().set_next_row(2);
    const Board::Block* circle = nullptr;
    // Rows are random, so several may be needed. The loop stops at the first row with a circle, so
    // the pointer is not kept across another generate_row, which may move the list.
    for (int tries = 0; tries < 50 && !circle; ++tries) {
        l.board().container()->setPosition(l.setup().center.x, l.setup().center.y - 100000);
        l.board_for_test().generate_row();
        for (auto& b : l.board().blocks())
            if (b.kind == play::kKindCircle && b.boss == 0) circle = &b;
    }
    ASSERT_NE(circle, nullptr);
    l.board().container()->setPosition(l.setup().center);  // back above the line: the run goes on
    // An index stays valid if the list grows while the frames below run; the pointer might not.
    size_t index = circle - l.board().blocks().data();
    // One hit left, so a single contact breaks it at any power.
    l.board_for_test().records_for_test()[index].hits = 1;
    g.frames(40);  // the new rows fade in
    l.board().blocks()[index].sprite->setOpacity(255);
    int before = l.board().ball_count();
    hit(l.board_for_test().records_for_test()[index], *l.board().balls()[0].sprite);
    // The ball is not added during the contact; after the delay the counter, the list and the HUD
    // must all agree.
    EXPECT_EQ(l.board().ball_count(), before);
    g.seconds(0.7f);
    EXPECT_EQ(l.board().ball_count(), before + 1);
    EXPECT_EQ(l.board().balls().size(), static_cast<size_t>(before + 1));
    EXPECT_EQ(l.hud().ball_count_label()->string(), std::to_string(before + 1));
}

TEST(Descent, HalfARowPerStepAtThirtyFramesPerSecond) {
    Game g({}, 7, 30);
    auto& l = *g.layer;
    float y0 = l.board().container()->position().y;
    l.start_game();
    // Leaves only the step begun by start_game, 12.5 units; a further step could otherwise fall
    // within the 3 seconds.
    l.unschedule("move_block_row");
    g.seconds(3);
    EXPECT_NEAR(l.board().container()->position().y, y0 - 12.5f, 1e-3);
}
