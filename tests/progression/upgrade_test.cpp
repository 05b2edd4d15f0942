/*
 * Drives the upgrade screen as a player would: the fixture fills the profile store, shows the
 * layer and taps its nodes, then the tests read back the store, the labels and the scene's layers.
 * The store links the steps, since a purchase or a video request shows up there as changed keys. A
 * purchase or a credited video also replaces the layer, so a pointer taken earlier must give way
 * to a new call of current(). The price table needs no screen and is checked directly.
 */
#include <gtest/gtest.h>

#include "harness.h"
#include "progression/alert_layer.h"
#include "progression/upgrade_layer.h"

using testing_progression::Harness;
using U = UpgradeLayer::Upgrade;

namespace {

struct UpgradeFixture : ::testing::Test {
    Harness h;

    UpgradeLayer* open(int mode, const std::map<std::string, int>& keys = {}) {
        // The reset comes before the given keys, so a test names only what differs from a new
        // profile (4 balls, speed 1, power 1).
        h.freshProfile();
        h.set(keys);
        if (mode > 0) {  // the game layer that just ended stays underneath
            auto game = std::make_shared<eng::Layer>(h.engine());
            h.scene().addChild(game, 100, 1);
        }
        h.show(UpgradeLayer::create(h.engine(), mode), 800);
        return current();
    }
    UpgradeLayer* current() { return static_cast<UpgradeLayer*>(h.screenNamed("UpgradeLayer")); }
    // Looks the screen up on every call, so it still works after a rebuild, but a screen must be
    // open.
    void tapUpgrade(U u) { h.tapNode(*current()->upgradeButton(u)); }
};

TEST(UpgradePrices, FollowTheLevelsUpToTheirCaps) {
    struct Case {
        U u;
        int level, price;
    } cases[] = {
        {U::kBalls, 4, 10}, {U::kBalls, 59, 560}, {U::kBalls, 60, UpgradeLayer::kMaxed},
        {U::kSpeed, 1, 20}, {U::kSpeed, 9, 180},  {U::kSpeed, 10, UpgradeLayer::kMaxed},
        {U::kPower, 1, 50}, {U::kPower, 999, 50},
    };
    // The ball rows fit 10 * (level - 3), so 59 gives 560; speed fits 20 * level, and power stays
    // at 50 with no cap in the table.
    for (const auto& c : cases)
        EXPECT_EQ(UpgradeLayer::price(c.u, c.level), c.price) << c.u << " at " << c.level;
}

TEST_F(UpgradeFixture, FreshProfileShowsPricesAndGreyWhenUnaffordable) {
    // 15 stars lie between the ball price of 10 and the speed price of 20, so one screen shows
    // both button colours.
    auto* s = open(0, {{"star", 15}});
    EXPECT_EQ(*s->priceLabel(U::kBalls)->text(), "10");
    EXPECT_EQ(*s->priceLabel(U::kSpeed)->text(), "20");
    EXPECT_EQ(*s->priceLabel(U::kPower)->text(), "50");
    EXPECT_EQ(*s->levelLabel(U::kBalls)->text(), "4");
    EXPECT_EQ(s->upgradeButton(U::kBalls)->color(), (eng::Color3{0xff, 0x0c, 0x0c}));
    EXPECT_EQ(s->upgradeButton(U::kSpeed)->color(), (eng::Color3{0x55, 0x55, 0x55}));
    EXPECT_EQ(s->closeButton()->opacity(), 255);

    tapUpgrade(U::kSpeed);  // unaffordable: nothing at all
    EXPECT_EQ(h.store().getInt("speed"), 1);
    EXPECT_EQ(current(), s);
}

TEST_F(UpgradeFixture, ExactBalanceBuysTheLastBallLevelThenShowsMax) {
    // 560 is exactly the price at level 59, so this fails if the check asks for more stars than
    // the price.
    open(0, {{"star", 560}, {"balls", 59}});
    EXPECT_EQ(current()->upgradeButton(U::kBalls)->color(), (eng::Color3{0xff, 0x0c, 0x0c}));
    tapUpgrade(U::kBalls);
    EXPECT_EQ(h.store().getInt("balls"), 60);
    EXPECT_EQ(h.store().getInt("star"), 0);
    auto* rebuilt = current();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(h.countNamed("UpgradeLayer"), 1);
    EXPECT_EQ(*rebuilt->priceLabel(U::kBalls)->text(), "max");
    EXPECT_EQ(rebuilt->upgradeButton(U::kBalls)->color(), (eng::Color3{0x55, 0x55, 0x55}));
    EXPECT_EQ(*rebuilt->levelLabel(U::kBalls)->text(), "60");
}

TEST_F(UpgradeFixture, MaxedSpeedIgnoresTapsWhateverTheBalance) {
    // With this many stars only the level cap can refuse the tap; after the last ball purchase
    // above, the empty balance would grey the button too.
    open(0, {{"star", 100000}, {"speed", 10}});
    EXPECT_EQ(*current()->priceLabel(U::kSpeed)->text(), "max");
    tapUpgrade(U::kSpeed);
    EXPECT_EQ(h.store().getInt("speed"), 10);
    EXPECT_EQ(h.store().getInt("star"), 100000);
}

TEST_F(UpgradeFixture, PowerThreeToFourAsksForTheRatingOnce) {
    struct Case {
        int power, reviewed;
        bool prompt;
    } cases[] = {{3, 0, true}, {4, 0, false}, {13, 1, true}, {3, 2, false}};
    // The prompt is expected when buying from 3 with reviewed at 0 and from 13 with reviewed at 1;
    // 50 stars pay for exactly one step.
    for (const auto& c : cases) {
        // A new harness for each row keeps a prompt opened by one row from being found in the
        // next.
        Harness local;
        local.freshProfile();
        local.set({{"star", 50}, {"power", c.power}, {"reviewed", c.reviewed}});
        local.show(UpgradeLayer::create(local.engine(), 0), 800);
        auto* s = static_cast<UpgradeLayer*>(local.screenNamed("UpgradeLayer"));
        local.tapNode(*s->upgradeButton(U::kPower));
        EXPECT_EQ(local.store().getInt("power"), c.power + 1);
        // The cast keeps null as null, which is the expected result for the rows without a prompt.
        auto* prompt = static_cast<AlertLayer*>(local.screenNamed("AlertLayer"));
        EXPECT_EQ(prompt != nullptr, c.prompt) << "power " << c.power;
        if (prompt) {
            EXPECT_EQ(prompt->mode(), 2);
            EXPECT_EQ(prompt->localZOrder(), 900);
        }
        EXPECT_EQ(local.countNamed("UpgradeLayer"), 1);
    }
}

TEST_F(UpgradeFixture, RunOverlayOffersTheRunStarsThenFallsBackToTwenty) {
    auto* s = open(35, {{"star", 100}, {"android_video_ready", 1}});
    EXPECT_EQ(s->closeButton()->opacity(), 0);
    EXPECT_EQ(s->videoButton()->frameName(), "b_videostar2.png");
    EXPECT_EQ(*s->videoAmount()->text(), "35");
    h.tapNode(*s->videoButton());
    // The tap only records the request and its amount; the balance is changed separately below.
    EXPECT_EQ(h.store().getInt("video_continue"), 100);
    EXPECT_EQ(h.store().getInt("video_continue_star"), 35);

    // The test plays the part of the finished video: 100 + 35 = 135 stars, with both request keys
    // cleared.
    h.set({{"star", 135}, {"video_continue", 0}, {"video_continue_star", 0}});  // credited
    h.run(0.25f);
    auto* rebuilt = current();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, s);
    // The rebuilt overlay has mode 1 instead of 35, so the run's own stars are not offered a
    // second time.
    EXPECT_EQ(rebuilt->mode(), 1);
    EXPECT_EQ(rebuilt->videoReward(), 20);
    EXPECT_EQ(rebuilt->videoButton()->frameName(), "b_videostar.png");
}

TEST_F(UpgradeFixture, TwentyOneStarsIsTheFirstRunThatPaysItsOwnAmount) {
    EXPECT_EQ(UpgradeLayer::create(h.engine(), 1)->videoReward(), 20);
    EXPECT_EQ(UpgradeLayer::create(h.engine(), 21)->videoReward(), 21);
}

TEST_F(UpgradeFixture, NoVideoShowsTheLoadingMessageAndWritesNothing) {
    auto* s = open(1);
    // A copy of the whole store, so a write to any key is noticed.
    auto before = h.store().all();
    h.tapNode(*s->videoButton());
    EXPECT_EQ(h.store().all(), before);
    EXPECT_NE(
        h.findLabel(*s,
                    LanguageManager::getInstance(h.engine())->getStringForKey("lb_loading_video")),
        nullptr);
}

TEST_F(UpgradeFixture, ASecondMessageTakesThePlaceOfTheOneOnScreen) {
    auto* s = open(1);
    const std::string text =
        LanguageManager::getInstance(h.engine())->getStringForKey("lb_loading_video");
    auto messages = [&] {
        int n = 0;
        for (const auto& c : s->children())
            if (c->text() && *c->text() == text) ++n;
        return n;
    };
    h.tapNode(*s->videoButton());
    h.run(0.3f);
    h.tapNode(*s->videoButton());
    EXPECT_EQ(messages(), 1);
}

TEST_F(UpgradeFixture, LeavingTheOverlayReplacesTheEndedGame) {
    auto* s = open(1);
    // Kept only to compare addresses; it must not be dereferenced once the overlay has closed.
    eng::Node* ended = h.scene().childByTag(1).get();
    eng::Vec2 c = s->picture()->worldPosition();
    h.tap({c.x, c.y + 120});  // outside the upgrade picture
    EXPECT_EQ(h.countNamed("UpgradeLayer"), 0);
    auto game = h.scene().childByTag(1);
    ASSERT_NE(game, nullptr);
    EXPECT_NE(game.get(), ended);
    EXPECT_EQ(game->localZOrder(), 100);
    int games = 0;
    // Counts every child with the tag, because a lookup by tag would not reveal an old game left
    // beside the new one.
    for (const auto& child : h.scene().children()) games += child->tag() == 1;
    EXPECT_EQ(games, 1);
}

TEST_F(UpgradeFixture, PressingAnUpgradeAndSlidingOffBuysNothing) {
    // 100 stars cover the price of 50, so only the slide can explain why nothing is bought.
    auto* s = open(0, {{"star", 100}});
    eng::Vec2 p = s->upgradeButton(U::kPower)->worldPosition();
    h.begin(p);
    EXPECT_EQ(s->pressed(), "img_power");
    h.move({p.x, p.y + 60});
    // The press is dropped during the move, before the finger lifts.
    EXPECT_EQ(s->pressed(), "");
    h.end({p.x, p.y + 60});
    EXPECT_EQ(h.store().getInt("power"), 1);
    EXPECT_EQ(current(), s);
}

}  // namespace
