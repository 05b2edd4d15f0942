// The double-star bonus from the home screen's button through the video callbacks, stars
// paid under the bonus, the bonus clock, and power-up choices and overlaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "endless/phy_game_layer.h"
#include "game_fixture.h"
#include "platform/sprite.h"
#include "play/play_rules.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"

using endless_test::Game;
using eng::Vec2;

namespace {

constexpr int kStart = 1798761600;  // the fixture's clock at set-up

int now(Game& g) {
    return static_cast<int>(g.engine.clock().now());
}

}  // namespace

TEST(DoubleStar, ButtonVideoGrantsTheBonusToTheNextHomeScreen) {
    Game g({{"android_video_ready", 1}, {"star", 5}});
    auto service = rewarded::install(g.engine);
    // Held so that the old layer can still be asked about after the new home screen has taken its
    // place.
    auto first = g.layer;
    ASSERT_EQ(first->hud().multiplier_button()->opacity(), 255) << "offered while no bonus runs";
    g.tap(first->hud().multiplier_button()->position());
    EXPECT_EQ(first->run_state(), RunState::Home) << "the tap does not start the run";
    // video_continue is the mailbox between the layer and the video callbacks: 300 asks for the
    // bonus, completion makes it 301, and it is back at 0 once the next home screen stands.
    EXPECT_EQ(g.profile("video_continue"), 300);
    EXPECT_EQ(g.profile("android_video_ready"), 0) << "the host shows its video";

    g.engine.videoCallbacks().completed();
    EXPECT_EQ(g.profile("video_continue"), 301);
    // The bonus is in the profile as soon as the video completes. The layer waits for the close
    // before it is replaced, and the new one reads the bonus from the profile.
    EXPECT_EQ(g.profile("star_multiplier"), 2);
    g.seconds(0.3f);
    EXPECT_EQ(g.current(), first) << "nothing changes until the video is closed";

    g.engine.videoCallbacks().closed();
    g.seconds(0.3f);
    auto next = g.current();
    ASSERT_TRUE(next);
    ASSERT_NE(next, first);
    EXPECT_FALSE(first->parent());
    EXPECT_EQ(next->hud().star_multiplier(), 2);
    EXPECT_EQ(g.profile("video_continue"), 0);
    EXPECT_EQ(next->hud().multiplier_button()->opacity(), 0) << "no offer while the bonus runs";
    // The timer panel slides 20 units down from its parked place; the wait covers that move.
    g.seconds(1.6f);
    EXPECT_EQ(next->hud().multiplier_timer()->position(),
              (Vec2{next->setup().center.x, next->setup().center.y + Hud::kTimerParkY - 20}));
}

TEST(DoubleStar, NoVideoSeenNoBonus) {
    struct Case {
        const char* name;
        int videoReady;
        bool closeEarly;  // the host closes the video before its end
    } cases[] = {{"closed early", 1, true}, {"still loading", 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g({{"android_video_ready", c.videoReady}});
        auto service = rewarded::install(g.engine);
        auto first = g.layer;
        size_t children = first->children().size();
        g.tap(first->hud().multiplier_button()->position());
        if (c.closeEarly) {
            EXPECT_EQ(g.profile("video_continue"), 300);
            g.engine.videoCallbacks().closed();
            // Closing from 300, with no completion in between, leaves 3. The layer then clears it,
            // so after the half second below it reads 0.
            EXPECT_EQ(g.profile("video_continue"), 3);
        } else {
            EXPECT_EQ(g.profile("video_continue"), 0);
            EXPECT_EQ(first->children().size(), children + 1) << "the loading message";
        }
        g.seconds(0.5f);
        EXPECT_EQ(g.current(), first);
        EXPECT_EQ(g.profile("video_continue"), 0);
        EXPECT_EQ(g.profile("star_multiplier"), 1);
        EXPECT_EQ(first->hud().star_multiplier(), 1);
        EXPECT_EQ(first->run_state(), RunState::Home);
        EXPECT_FALSE(first->isScheduled("check_death")) << "no continue offer to close";
        EXPECT_EQ(first->hud().multiplier_button()->opacity(), 255) << "the offer stays";
    }
}

TEST(DoubleStar, BuildReadsOrClearsTheBonus) {
    struct Case {
        // endOffset is when the bonus ends, in seconds from set-up. 0 is the edge: a bonus that
        // ends at this moment is already over, and the stored multiplier goes back to 1.
        int endOffset, multiplier, timerDrop, buttonOpacity;
    } cases[] = {{600, 2, 20, 0}, {0, 1, 0, 255}, {-3600, 1, 0, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endOffset);
        Game g({{"star_multiplier", 2}, {"star_multiplier_time", kStart + c.endOffset}});
        auto& l = *g.layer;
        EXPECT_EQ(l.hud().star_multiplier(), c.multiplier);
        EXPECT_EQ(g.profile("star_multiplier"), c.multiplier);
        g.seconds(2);
        EXPECT_EQ(l.hud().multiplier_timer()->position(),
                  (Vec2{l.setup().center.x, l.setup().center.y + Hud::kTimerParkY - c.timerDrop}))
            << "an expired bonus does not slide its panel";
        EXPECT_EQ(l.hud().multiplier_button()->opacity(), c.buttonOpacity);
    }
}

TEST(DoubleStar, ClockText) {
    struct Case {
        int left;
        const char* text;
    } cases[] = {{75, "x 2  01:15"}, {600, "x 2  10:00"}, {5, "x 2  00:05"}};
    for (const Case& c : cases) {
        Game g({{"star_multiplier", 2}, {"star_multiplier_time", kStart + 600}});
        auto& l = *g.layer;
        // The end is written again from the current clock, and no frame runs before the tick, so
        // exactly c.left seconds remain: 75 is one minute and 15, shown as 01:15.
        g.engine.store().setInt("star_multiplier_time", now(g) + c.left);
        l.hud_for_test().tick_multiplier(true);
        EXPECT_EQ(l.hud().multiplier_label()->string(), c.text);
    }
}

TEST(DoubleStar, BonusEndingOnTheHomeScreenOffersItAgain) {
    // The bonus ends two seconds in; the four seconds below cover that and the button's way back
    // to its place.
    Game g({{"star_multiplier", 2}, {"star_multiplier_time", kStart + 2}});
    auto& l = *g.layer;
    EXPECT_EQ(l.hud().multiplier_button()->opacity(), 0);
    g.seconds(4);
    EXPECT_EQ(l.hud().star_multiplier(), 1);
    EXPECT_EQ(g.profile("star_multiplier"), 1);
    EXPECT_EQ(g.profile("star_multiplier_time"), 0);
    EXPECT_EQ(l.hud().multiplier_button()->opacity(), 255);
    EXPECT_EQ(l.hud().multiplier_button()->position(),
              (Vec2{l.setup().center.x, l.setup().center.y + Hud::kMultiplierButtonY}));
}

// In a run a running bonus's timer sits on the floor beside the cannon, clear of the field's
// blocks; without a bonus it stays parked under the top bar.
TEST(DoubleStar, InARunTheTimerLeavesTheField) {
    // The second case also stores an end 600 seconds ahead, but multiplier 1 means no bonus, so
    // its timer must stay parked.
    struct Case {
        int multiplier;
        float x, y;
    } cases[] = {{2, Hud::kTimerRunX, Hud::kTimerRunY}, {1, 0, Hud::kTimerParkY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.multiplier);
        Game g({{"star_multiplier", c.multiplier}, {"star_multiplier_time", kStart + 600}});
        auto& l = *g.layer;
        l.start_game();
        g.seconds(2);
        Vec2 at = l.hud().multiplier_timer()->position();
        EXPECT_EQ(at, (Vec2{l.setup().center.x + c.x, l.setup().center.y + c.y}));
        if (c.multiplier > 1) {
            EXPECT_LT(at.y + 8, l.setup().center.y - 120) << "below the floor surface";
            EXPECT_GT(l.hud().multiplier_timer()->localZOrder(), 101) << "over the floor cover";
        }
    }
}

TEST(DoubleStar, BossPaysSixStarsUnderTheBonus) {
    Game g({{"star", 10}, {"star_multiplier", 2}, {"star_multiplier_time", kStart + 600}});
    auto& l = *g.layer;
    l.start_game();
    g.seconds(1);
    // Record 4 is a plain square of the first row. One hit left makes a single contact break it,
    // and three stars make it pay as a boss does.
    auto& b = l.board_for_test().records_for_test()[4];
    b.hits = 1;
    b.stars = 3;
    // Such a square has no star of its own, so one is made here and put in the board's container
    // at the block's place.
    b.star = eng::Sprite::createWithFrame(g.engine, "star_color.png");
    b.star->setPosition(b.x, b.y);
    l.board().container()->addChild(b.star, 109);
    // The contact is made by hand from the two sprites, a ball and the block, so no shot has to be
    // aimed.
    eng::PhysicsContact c{l.board().balls()[0].sprite.get(), b.sprite.get(), nullptr, nullptr};
    l.on_contact_begin(c);
    // Arrivals: 1.0, 1.05, 1.1 s and their doubles 0.3 s later.
    g.seconds(1.2f);
    // At 1.2 s the three single stars are in, 10 + 3; the doubles land at 1.3, 1.35 and 1.4 s and
    // bring it to 16.
    EXPECT_EQ(g.profile("star"), 13);
    g.seconds(0.3f);
    EXPECT_EQ(g.profile("star"), 16);
    // run_stars counts what the run earned, while the label shows the whole balance.
    EXPECT_EQ(l.hud().run_stars(), 6);
    EXPECT_EQ(l.hud().star_label()->string(), "16");
}

// A star video asked for on the screen left pays when it completes, here in the middle of
// the run: the stars the run picks up afterwards count on from the paid balance.
TEST(StarVideo, PaidDuringTheRunIsKeptByTheStarsThatFollow) {
    // 100 in the mailbox stands for a star video on its way, and video_continue_star is what it
    // pays: 10 + 20 = 30.
    Game g({{"star", 10}, {"video_continue", 100}, {"video_continue_star", 20}});
    auto service = rewarded::install(g.engine);
    auto& l = *g.layer;
    EXPECT_EQ(g.profile("video_continue"), 100) << "the request survives the build";
    l.start_game();
    g.seconds(1);
    g.engine.videoCallbacks().completed();
    g.engine.videoCallbacks().closed();
    g.seconds(0.2f);
    EXPECT_EQ(g.profile("star"), 30);
    EXPECT_EQ(l.hud().star_label()->string(), "30");
    auto& b = l.board_for_test().records_for_test()[4];
    b.hits = 1;
    b.stars = 1;
    b.star = eng::Sprite::createWithFrame(g.engine, "star_color.png");
    b.star->setPosition(b.x, b.y);
    l.board().container()->addChild(b.star, 109);
    eng::PhysicsContact c{l.board().balls()[0].sprite.get(), b.sprite.get(), nullptr, nullptr};
    l.on_contact_begin(c);
    g.seconds(1.2f);
    // The star is added to the paid 30. Counting on from the 10 the layer was built with would
    // give 11 and lose the paid stars.
    EXPECT_EQ(g.profile("star"), 31);
    EXPECT_EQ(l.hud().run_stars(), 1);

    // Paid between two looks (no watch saw it): the next star still counts on from it.
    g.engine.store().setInt("star", 36);
    // Record 4 is broken by now, so the next square is used; its star makes 36 into 37.
    auto& b2 = l.board_for_test().records_for_test()[5];
    b2.hits = 1;
    b2.stars = 1;
    b2.star = eng::Sprite::createWithFrame(g.engine, "star_color.png");
    b2.star->setPosition(b2.x, b2.y);
    l.board().container()->addChild(b2.star, 109);
    eng::PhysicsContact c2{l.board().balls()[0].sprite.get(), b2.sprite.get(), nullptr, nullptr};
    l.on_contact_begin(c2);
    g.seconds(1.2f);
    EXPECT_EQ(g.profile("star"), 37);
    EXPECT_EQ(l.hud().star_label()->string(), "37");
}

// Anything else in the mailbox is cleared when the game layer is built; a star video
// closed before its end pays nothing and says nothing.
TEST(StarVideo, OnlyAStarVideoOnItsWaySurvivesTheBuild) {
    // Leftovers of other requests, the bonus's 300 among them, are dropped by the build. If kept,
    // they could be taken for the outcome of a video on the new screen.
    for (int left : {1, 2, 3, 201, 300, 302}) {
        Game g({{"video_continue", left}, {"video_continue_star", 20}});
        EXPECT_EQ(g.profile("video_continue"), 0) << left;
    }
    Game g({{"star", 10}, {"video_continue", 100}, {"video_continue_star", 20}});
    auto service = rewarded::install(g.engine);
    size_t children = g.layer->children().size();
    g.engine.videoCallbacks().closed();
    g.seconds(0.5f);
    EXPECT_EQ(g.profile("star"), 10);
    EXPECT_EQ(g.layer->children().size(), children) << "no message";
    EXPECT_FALSE(g.layer->isScheduled("check_star_video"));
}

TEST(PowerUpChoice, NoTimePowerUpBeforeTheFirstPickUp) {
    Game g;
    auto& l = *g.layer;
    auto kinds = [&](int n) {
        std::set<int> seen;
        for (int i = 0; i < n; ++i) {
            // Called on its own, create_power_up leaves its record last, so back() is the new
            // item. The column goes round 0 to 6.
            l.board_for_test().create_power_up(i % 7, {});
            seen.insert(l.board().blocks().back().powerup_kind);
        }
        return seen;
    };
    EXPECT_EQ(kinds(40), (std::set<int>{1, 2}));
    l.power_ups_for_test().set_taken(1);
    EXPECT_EQ(kinds(40), (std::set<int>{1, 2, 3}));
}

TEST(PowerUpOverlap, LaterPickUpTintsTheCannonAndTheFirstEndTurnsItGrey) {
    Game g;
    auto& l = *g.layer;
    l.start_game();
    g.seconds(1);
    auto item = [&](int kind) {
        auto disc = eng::Sprite::createWithFrame(g.engine, "circle.png");
        // The contact handler takes the kind from the tag, so a bare disc with tag 10 + kind needs
        // no record on the board.
        disc->setTag(10 + kind);
        l.board().container()->addChild(disc, 110);
        eng::PhysicsContact c{l.board().balls()[0].sprite.get(), disc.get(), nullptr, nullptr};
        l.on_contact_begin(c);
    };
    item(2);
    EXPECT_EQ(l.barrel()->color(), Board::powerup_color(2));
    g.seconds(3);
    item(1);
    EXPECT_EQ(l.barrel()->color(), Board::powerup_color(1));
    EXPECT_TRUE(l.power_ups().cannon_on());
    EXPECT_TRUE(l.power_ups().ball_on());
    // The first item is now 9.2 s old and has ended, the second 6.2 s old and still running. The
    // three seconds further down bring the second to 9.2 as well.
    g.seconds(6.2f);
    EXPECT_FALSE(l.power_ups().cannon_on());
    EXPECT_TRUE(l.power_ups().ball_on());
    EXPECT_EQ(l.barrel()->color(), screen::hx("444444")) << "grey while the ball power-up runs";
    g.seconds(3);
    EXPECT_FALSE(l.power_ups().ball_on());
    EXPECT_EQ(l.barrel()->color(), screen::hx("444444"));
}

TEST(Stars, HomeScreenShowsStarsPaidElsewhereWithinATenth) {
    Game g({{"star", 5}});
    g.engine.store().setInt("star", 99);  // as a video callback pays
    // Just over the tenth of a second within which the home screen must notice the new balance.
    g.seconds(0.12f);
    EXPECT_EQ(g.layer->hud().star_label()->string(), "99");
    EXPECT_EQ(g.layer->hud().star_count(), 99);
}

TEST(Effects, DecorationsPerTickByTheme) {
    struct Case {
        int theme_index;
        size_t added;
    } cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 3}, {6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme_index);
        // selected_theme counts from 1 and theme_index from 0. For index 6 the layer opens with
        // theme 2, which schedules the effect, and the index is then set by hand below.
        Game g({{"selected_theme", c.theme_index > 5 ? 2 : c.theme_index + 1}});
        auto& l = *g.layer;
        EXPECT_TRUE(l.isScheduled("anim_background"));
        l.setup_for_test().theme_index = c.theme_index;
        // This is a copy of the list, not a reference: nodes that are not in it are the ones the
        // tick added.
        auto before = l.children();
        // Called directly, with no frame run before the checks, so one tick is measured and
        // nothing has begun to fade in.
        l.anim_background(0.5f);
        std::vector<eng::NodePtr> added;
        for (auto& n : l.children())
            if (std::find(before.begin(), before.end(), n) == before.end()) added.push_back(n);
        // For index 6 nothing is added, so the loop below does not run and added[0] is not read.
        ASSERT_EQ(added.size(), c.added);
        for (auto& n : added) {
            EXPECT_EQ(n->localZOrder(), 1);
            EXPECT_EQ(n->opacity(), 0) << "decorations fade in";
            EXPECT_EQ(n->color(), added[0]->color()) << "one colour per tick";
        }
    }
    Game plain;
    EXPECT_FALSE(plain.layer->isScheduled("anim_background")) << "the first theme has none";
}

TEST(Effects, ConfettiFromEitherEdgeCleansUpAfterThreeSeconds) {
    // 0 is the left edge; the other values, here 1 and 7, give the right one.
    for (int side : {0, 1, 7}) {
        SCOPED_TRACE(side);
        Game g;
        auto& l = *g.layer;
        auto before = l.children();
        l.anim_congrats(nullptr, side);
        // The pieces start out of sight: 20 beyond the left edge or 10 beyond the right.
        const float edge = side == 0 ? l.setup().center.x - l.setup().visible.width / 2 - 20
                                     : l.setup().center.x + l.setup().visible.width / 2 + 10;
        int pieces = 0;
        for (auto& n : l.children()) {
            if (std::find(before.begin(), before.end(), n) != before.end()) continue;
            ++pieces;
            EXPECT_EQ(n->localZOrder(), 6000);
            EXPECT_FLOAT_EQ(n->position().x, edge);
        }
        EXPECT_EQ(pieces, 51);
        g.seconds(3.1f);
        EXPECT_EQ(l.children().size(), before.size());
    }
}
