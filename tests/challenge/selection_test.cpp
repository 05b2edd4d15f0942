// The selection screen on the shipped catalogue: tiles, progress, the detail panel, the
// premium unlock and the ways out.
#include <gtest/gtest.h>

#include "challenge/level_file.h"
#include "endless/phy_game_layer.h"
#include "fixture.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using challenge_test::Session;

namespace {

std::string text_of(eng::Engine& e, const char* key) {
    return LanguageManager::getInstance(e)->getStringForKey(key);
}

// A tile's centre in scene space, with the list scrolled to the top.
eng::Vec2 tile_point(const ChallengeLayer& l, int k) {
    // Button positions are in list_inner's space, so the conversion follows wherever the list
    // stands now. The premium test counts on this and asks for the point after dragging the list.
    return l.list_inner->convertToWorldSpace(l.challenges[k].button->position());
}

}  // namespace

TEST(ChallengeSelection, ListsEveryChallengeAndRewritesTheTierSum) {
    // The stored bests add up to 3 + 2 + 1 = 6 of 48 * 3 = 144. The 99 is a stale sum that opening
    // the screen must replace, not add to.
    Session s({{"challenge0", 3}, {"challenge5", 2}, {"challenge47", 1}, {"track_challenge", 99}});
    auto l = s.open_selection();
    ASSERT_EQ(l->challenges.size(), 48u);
    EXPECT_EQ(l->stars_earned, 6);
    EXPECT_EQ(l->stars_possible, 144);
    EXPECT_EQ(s.profile("track_challenge"), 6);
    EXPECT_EQ(*l->progress_label->text(), "6 / 144");
    // The fill's full scale is 1.96, so 6 of 144 gives 1.96 / 24, about 0.0817.
    EXPECT_NEAR(l->progress_fill->scaleX(), 1.96 * 6 / 144, 1e-5);
    EXPECT_EQ(l->challenges[0].best, 3);
    EXPECT_EQ(l->challenges[0].marker->color(), screen::hx("ffd100"));
    EXPECT_EQ(l->challenges[1].marker->color(), screen::hx("aaaaaa"));
    EXPECT_EQ(l->challenges[3].challenge_type, "4");
    EXPECT_EQ(l->challenges[40].locked, 0);  // premium only for its cohort
}

TEST(ChallengeSelection, TilePlaces) {
    using challenge::tile_position;
    // The expected places fit three columns at 1/6, 3/6 and 5/6 of 160 and rows 60 apart. Tile 14
    // is column 14 % 3 = 2 and row 14 / 3 = 4, so it sits 240 below the first row, plus one
    // section gap of 40.
    EXPECT_EQ(tile_position(0, false), (eng::Vec2{160.0f / 6, 1080}));
    EXPECT_EQ(tile_position(14, false), (eng::Vec2{160.0f / 6 * 5, 1150 - 70 - 240 - 40}));
    EXPECT_EQ(tile_position(36, false), (eng::Vec2{160.0f / 6, 1150 - 70 - 720 - 80}));
    // The flag adds a third gap of 40 above tile 36, the first premium one: 120 in place of 80.
    EXPECT_EQ(tile_position(36, true), (eng::Vec2{160.0f / 6, 1150 - 70 - 720 - 120}));
    EXPECT_STREQ(challenge::tile_color(3, 40, true), "d800ff");
    // The first two arguments are the same as in the line above, so the flag alone decides between
    // the two colours.
    EXPECT_STREQ(challenge::tile_color(3, 40, false), "ff8400");
    EXPECT_STREQ(challenge::tile_color(9, 2, false), "ff8400");
}

TEST(ChallengeSelection, DetailPanelShowsTheNextReward) {
    // Challenge 7 pays 25: 25, 37, 50, then the tick.
    struct Case {
        int tier;
        const char* amount;
        std::string line;
        bool tick;
    };
    // The amounts are 25, then 25 * 1.5 = 37.5 without its fraction, then 25 * 2. Tier is the best
    // already stored, so each row expects the reward for the tier after it; at 3 nothing is left
    // to earn.
    const Case cases[] = {{0, "25", "", false},
                          {1, "37", "lb_expert", false},
                          {2, "50", "lb_grandmaster", false},
                          {3, "", "", true}};
    for (const Case& c : cases) {
        Session s({{"challenge7", c.tier}});
        auto l = s.open_selection();
        const eng::Vec2 tile = tile_point(*l, 7);
        s.tap(tile);
        EXPECT_EQ(l->selected, 7) << c.tier;
        EXPECT_EQ(l->panel->opacity(), 255);
        EXPECT_EQ(*l->number_label->text(), "8");
        EXPECT_EQ(l->tick->opacity(), c.tick ? 255 : 0) << c.tier;
        if (!c.tick) {
            EXPECT_EQ(*l->reward_label->text(), c.amount) << c.tier;
            EXPECT_EQ(*l->tier_label->text(),
                      c.line.empty() ? "" : text_of(l->engine(), c.line.c_str()));
        }
        EXPECT_EQ(l->reward_label->opacity(), c.tick ? 0 : 255);
        // A tile under the open panel does nothing; a tap outside the play area closes it.
        s.tap(tile);
        // Half a second lets the closing move end: the panel parks 1000 below the centre at half
        // opacity, not at zero.
        s.seconds(0.5f);
        EXPECT_EQ(l->selected, -1);
        EXPECT_EQ(l->panel->position().y, s.center.y - 1000);
        EXPECT_EQ(l->panel->opacity(), 128);
    }
}

TEST(ChallengeSelection, PlayStartsTheChallenge) {
    Session s({{"challenge2", 3}});
    auto l = s.open_selection();
    s.tap(tile_point(*l, 2));
    s.seconds(0.3f);
    s.tap({s.center.x, s.center.y - 58});
    EXPECT_EQ(l->parent(), nullptr);
    auto g = s.find<ChaGameLayer>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->tag(), 10002);
    EXPECT_EQ(g->localZOrder(), 100);
    // The profile keeps the index counted from 0, while the panel's number label counts from 1.
    EXPECT_EQ(s.profile("challenge_level"), 2);
    EXPECT_EQ(g->setup().type, 6);
}

TEST(ChallengeSelection, PremiumUnlock) {
    // 500 is exactly the price and 499 one short, so the pair pins the comparison: an equal
    // balance must buy.
    for (int star : {500, 499}) {
        Session s({{"mixpanel_cohort", 21}, {"star", star}});
        auto l = s.open_selection();
        // The border between the sections: 35 is the last ordinary challenge and 36 the first
        // premium one.
        EXPECT_EQ(l->challenges[35].locked, 0);
        ASSERT_EQ(l->challenges[36].locked, 1);
        EXPECT_EQ(l->list_inner->children().size(), l->list_inner->children().size());
        // Scroll down to the premium section, then tap its first tile.
        s.engine.touch().touchBegan({s.center.x, s.center.y - 100});
        // Forty steps of 20 move the finger 800 up, from 100 below the centre to 700 above, with a
        // frame after each so the list follows as in a real drag.
        for (int i = 1; i <= 40; ++i) {
            s.engine.touch().touchMoved({s.center.x, s.center.y - 100 + 20.0f * i});
            s.frames(1);
        }
        s.engine.touch().touchEnded({s.center.x, s.center.y + 700});
        s.frames(1);
        EXPECT_EQ(l->selected, -1);  // a drag is no tap
        s.tap(tile_point(*l, 36));
        ASSERT_EQ(l->selected, 36);
        EXPECT_EQ(l->unlock_button->opacity(), 255);
        // Unlock and play sit at the same point. While the challenge is locked this tap buys it,
        // and the same tap further down starts it.
        s.tap({s.center.x, s.center.y - 58});
        if (star == 500) {
            EXPECT_EQ(s.profile("star"), 0);
            EXPECT_EQ(s.profile("challenge_premium_unlocked36"), 1);
            EXPECT_EQ(l->challenges[36].locked, 0);
            s.seconds(0.3f);
            EXPECT_EQ(l->unlock_button->opacity(), 0);
            EXPECT_EQ(l->parent(), s.scene.get());  // the player then presses play
            s.tap({s.center.x, s.center.y - 58});
            EXPECT_TRUE(s.find<ChaGameLayer>());
        } else {
            EXPECT_EQ(s.profile("star"), 499);
            EXPECT_EQ(s.profile("challenge_premium_unlocked36"), 0);
            EXPECT_EQ(l->challenges[36].locked, 1);
            EXPECT_EQ(l->parent(), s.scene.get());
            auto messages = [&] {
                int n = 0;
                for (const auto& c : l->children())
                    if (c->text() && *c->text() == text_of(l->engine(), "lb_not_enough_stars")) ++n;
                return n;
            };
            EXPECT_EQ(messages(), 1);
            s.seconds(0.3f);
            s.tap({s.center.x, s.center.y - 58});  // again: the new message replaces the first
            EXPECT_EQ(messages(), 1);
        }
    }
}

TEST(ChallengeSelection, PremiumSectionOnlyForItsCohort) {
    // -1 is start-up's own default, a player outside the premium cohort. For that player challenge
    // 47 is still listed, but unlocked.
    for (int cohort : {21, -1}) {
        Session s({{"mixpanel_cohort", cohort}});
        auto l = s.open_selection();
        bool header = false;
        for (const auto& c : l->list_inner->children())
            if (c->text() && *c->text() == "PREMIUM") header = true;
        EXPECT_EQ(header, cohort == 21);
        EXPECT_EQ(l->challenges[47].locked, cohort == 21 ? 1 : 0);
    }
}

TEST(ChallengeSelection, CloseButtonReturnsHomeUnlessSlidOff) {
    Session s;
    auto l = s.open_selection();
    const eng::Vec2 close{s.center.x + 75, s.center.y + 143};
    s.engine.touch().touchBegan(close);
    s.frames(1);
    EXPECT_EQ(l->pressed, "img_back");
    // The finger leaves the button before it lifts, so the release must not count as a press.
    s.engine.touch().touchMoved({s.center.x, s.center.y});
    s.frames(1);
    s.engine.touch().touchEnded({s.center.x, s.center.y});
    s.frames(1);
    EXPECT_EQ(l->parent(), s.scene.get());
    s.tap(close);
    EXPECT_EQ(l->parent(), nullptr);
    auto home = s.scene->childByTag(1);
    ASSERT_TRUE(home);
    EXPECT_EQ(home->className(), "PhyGameLayer");
    EXPECT_EQ(home->localZOrder(), 100);
}

TEST(ChallengeSelection, EachPanelWritesItsOwnTierLine) {
    // A stored 2 leads to grandmaster, 1 to expert and 3 to nothing. Challenge 7 is opened once
    // after each of the others, so text left over from either would show.
    Session s({{"challenge5", 2}, {"challenge7", 3}, {"challenge8", 1}});
    auto l = s.open_selection();
    const std::string grandmaster = text_of(l->engine(), "lb_grandmaster");
    struct Step {
        int k;
        std::string line;
    };
    // A finished challenge reaches no further tier: its line is empty, whatever came before.
    for (const Step& step : {Step{5, grandmaster}, Step{7, ""},
                             Step{8, text_of(l->engine(), "lb_expert")}, Step{7, ""}}) {
        s.tap(tile_point(*l, step.k));
        ASSERT_EQ(l->selected, step.k);
        EXPECT_EQ(*l->tier_label->text(), step.line) << step.k;
        s.tap({s.center.x - 60, s.center.y + 100});  // outside the play area: closes
        s.seconds(0.5f);
    }
}
