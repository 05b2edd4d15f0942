// Power-up items picked up through the contact handler, and stars paid into the profile.
#include <gtest/gtest.h>

#include "endless/phy_game_layer.h"
#include "game_fixture.h"
#include "platform/sprite.h"
#include "play/play_rules.h"

using endless_test::Game;

namespace {

// Puts each test into a run that has been going for a second and hands it items and contacts
// directly, so no test depends on where the balls fly.
class PowerUpItems : public ::testing::Test {
protected:
    Game g;
    // Must stay below g: members are built in the order they are declared, and this reference is
    // taken from g.layer.
    PhyGameLayer& l = *g.layer;

    void SetUp() override {
        l.start_game();
        g.seconds(1);
    }
    // An item of kind k on the board, as the row generator makes it.
    std::shared_ptr<eng::Sprite> item(int kind) {
        auto disc = eng::Sprite::createWithFrame(g.engine, "circle.png");
        // The kind travels in the tag, so kind 3 becomes 13.
        disc->setTag(10 + kind);
        l.board().container()->addChild(disc, 110);
        return disc;
    }
    // Passes the ball first, as the handler is called elsewhere, and returns its answer: false
    // lets the ball go through, true keeps the collision.
    bool touch(eng::Node& ball, eng::Node& other) {
        eng::PhysicsContact c{&ball, &other, ball.physicsBody(), other.physicsBody()};
        return l.on_contact_begin(c);
    }
    // Special balls are direct children of the layer and known only by their tag. Each comparison
    // adds 0 or 1.
    int special_balls() {
        int n = 0;
        for (auto& c : l.children()) n += c->tag() == play::kTagSpecialBall;
        return n;
    }
};

}  // namespace

// The hold stops the descent and the death check, while the difficulty goes on rising. The board
// must stand still about 8.6 seconds after the pick-up, and both schedules must be back at about
// 9.6.
TEST_F(PowerUpItems, TimeHoldsTheBoardForNineSeconds) {
    auto disc = item(3);
    EXPECT_FALSE(touch(*l.board().balls()[0].sprite, *disc)) << "balls pass through items";
    EXPECT_TRUE(l.power_ups().time_on());
    EXPECT_EQ(l.power_ups().taken(), 1);
    EXPECT_FALSE(l.isScheduled("move_block_row"));
    EXPECT_FALSE(l.isScheduled("check_death"));
    g.frames(2);
    EXPECT_FALSE(disc->parent()) << "the item is taken off the board";

    auto second = item(3);
    EXPECT_FALSE(touch(*l.board().balls()[1].sprite, *second));
    EXPECT_EQ(l.power_ups().taken(), 1) << "the same kind is running: the item stays";
    g.frames(2);
    EXPECT_TRUE(second->parent());

    float y = l.board().container()->position().y;
    g.seconds(8.5f);
    EXPECT_EQ(l.board().container()->position().y, y);
    EXPECT_TRUE(l.isScheduled("difficulty_increase"));
    g.seconds(1);
    EXPECT_FALSE(l.power_ups().time_on());
    EXPECT_TRUE(l.isScheduled("move_block_row"));
    EXPECT_TRUE(l.isScheduled("check_death"));
    g.seconds(0.5f);
    EXPECT_LT(l.board().container()->position().y, y);
}

// A ball grows from scale 0.2 to 0.3, and its damage stays doubled for as long as it is big. At
// 9.5 seconds the power-up is over, yet this ball shrinks only on touching the cannon base, so
// balls change back one at a time.
TEST_F(PowerUpItems, BigBallsHitTwiceAsHardAndShrinkAtTheCannon) {
    auto disc = item(1);
    touch(*l.board().balls()[0].sprite, *disc);
    EXPECT_TRUE(l.power_ups().ball_on());
    g.seconds(0.5f);
    auto& ball = *l.board().balls()[0].sprite;
    EXPECT_FLOAT_EQ(ball.scaleX(), 0.3f);
    EXPECT_EQ(play::ball_damage(ball, l.setup().power), 2);
    g.seconds(9);
    EXPECT_FALSE(l.power_ups().ball_on());
    EXPECT_FLOAT_EQ(ball.scaleX(), 0.3f) << "kept until the ball is back at the cannon";
    EXPECT_EQ(play::ball_damage(ball, l.setup().power), 2) << "and so is the double damage";
    touch(ball, *l.cannon_base());
    g.seconds(0.5f);
    EXPECT_FLOAT_EQ(ball.scaleX(), 0.2f);
}

TEST_F(PowerUpItems, CannonFiresSpecialBallsThatLeaveAtTheFloor) {
    auto disc = item(2);
    touch(*l.board().balls()[0].sprite, *disc);
    EXPECT_TRUE(l.power_ups().cannon_on());
    g.seconds(0.55f);
    EXPECT_GE(special_balls(), 4);
    EXPECT_EQ(l.board().ball_count(), 4) << "special balls are not counted";
    // Holds the ball itself, so its parent can still be checked after the layer has let it go.
    std::shared_ptr<eng::Node> special;
    for (auto& c : l.children())
        if (c->tag() == play::kTagSpecialBall) special = c;
    ASSERT_TRUE(special);
    EXPECT_TRUE(touch(*special, *l.childByTag(play::kTagFloorLeft)));
    g.frames(2);
    EXPECT_FALSE(special->parent());
    g.seconds(9);
    EXPECT_FALSE(l.power_ups().cannon_on());
    // Special balls already in flight may take a while to leave. After this wait the count may
    // fall or stay, but must not rise.
    g.seconds(3);
    int left = special_balls();
    g.seconds(1);
    EXPECT_LE(special_balls(), left) << "no more special balls after the power-up";
}

// The same payment as a boss's, but without the bonus: three stars take the profile from 10 to 13.
TEST(Stars, BrokenStarBlockPaysIntoTheProfile) {
    Game g({{"star", 10}});
    auto& l = *g.layer;
    l.start_game();
    g.seconds(1);
    auto& b = l.board_for_test().records_for_test()[4];
    b.hits = 1;
    b.stars = 3;  // as a boss pays
    b.star = eng::Sprite::createWithFrame(g.engine, "star_color.png");
    b.star->setPosition(b.x, b.y);
    l.board().container()->addChild(b.star, 109);
    eng::PhysicsContact c{l.board().balls()[0].sprite.get(), b.sprite.get(), nullptr, nullptr};
    l.on_contact_begin(c);
    // The block's stars are cleared at the contact itself, before any has arrived, so there is
    // nothing left to pay twice.
    EXPECT_EQ(b.stars, 0);
    // 0.9 seconds is before the first arrival and 1.2 is after the last of the three, so the
    // profile is seen on both sides of the payment.
    g.seconds(0.9f);
    EXPECT_EQ(g.profile("star"), 10) << "stars count when they arrive";
    g.seconds(0.3f);
    EXPECT_EQ(g.profile("star"), 13);
    EXPECT_EQ(l.hud().run_stars(), 3);
    EXPECT_EQ(l.hud().star_label()->string(), "13");
}
