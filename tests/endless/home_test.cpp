// The home screen: starting balls, free tries, settings and the buttons of later screens.
#include <gtest/gtest.h>

#include "endless/phy_game_layer.h"
#include "game_fixture.h"

using endless_test::Game;
using eng::Vec2;

// The level gives the number of balls but never fewer than four, so level 3 still has 4. The first
// four stand 23 apart, at -33, -10, 13 and 36 from the centre; at level 7, balls 5 to 7 lie on the
// second one at -10.
TEST(Home, StartingBallsFollowTheBallsLevel) {
    struct Case {
        int level, balls, stacked;
    } cases[] = {{3, 4, 0}, {4, 4, 0}, {7, 7, 3}};
    for (const Case& c : cases) {
        Game g({{"balls", c.level}});
        auto& l = *g.layer;
        SCOPED_TRACE(c.level);
        // Stops here on a wrong count, since the loops below index the balls directly.
        ASSERT_EQ(static_cast<int>(l.board().balls().size()), c.balls);
        EXPECT_EQ(l.hud().ball_count_label()->string(), std::to_string(c.balls));
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(l.board().balls()[j].sprite->position(),
                      (Vec2{l.setup().center.x - 33 + 23 * j, l.setup().center.y + 54}));
        for (int j = 4; j < c.balls; ++j)
            EXPECT_EQ(l.board().balls()[j].sprite->position(),
                      (Vec2{l.setup().center.x - 10, l.setup().center.y + 54}));
        for (auto& b : l.board().balls()) {
            EXPECT_EQ(b.sprite->opacity(), 253) << "not armed before the run";
            EXPECT_FALSE(b.sprite->physicsBody()->isGravityEnabled());
        }
    }
}

// A stored free try is used up while the layer is built: ball 2 is put on, the stored value goes
// back to 0 and the run starts without a touch. The unlock search is passed over, so ball1 stays
// locked although its goal is reached.
TEST(Home, FreeTryStartsTheRunAtOnce) {
    Game g({{"overide_ball", 2}, {"played_time", 3}});  // played_time 3 would earn ball1
    auto& l = *g.layer;
    EXPECT_EQ(l.home_screen().announcing(), 0) << "a free try skips the unlock search";
    EXPECT_EQ(g.profile("ball1.png"), 0);
    EXPECT_EQ(l.setup().ball_index, 2);
    EXPECT_EQ(g.profile("overide_ball"), 0);
    EXPECT_EQ(l.setup().trying, 1);
    EXPECT_NE(l.run_state(), RunState::Home);
    EXPECT_EQ(l.board().balls()[0].sprite->frameName(), "ball2.png");
}

TEST(Home, FirstTouchOnTheFieldStartsTheRun) {
    Game g;
    auto& l = *g.layer;
    g.seconds(1.1f);
    // The point is on the open field and away from the buttons, whose taps would not start the
    // run.
    g.tap({l.setup().center.x + 20, l.setup().center.y - 70});
    EXPECT_NE(l.run_state(), RunState::Home);
    // Lets the fades and the star icon's move finish, so the end values can be compared exactly.
    g.seconds(0.6f);
    EXPECT_EQ(l.home_screen().title()->opacity(), 0);
    EXPECT_EQ(l.hud().pause_button()->opacity(), 255);
    EXPECT_EQ(l.board().blocks()[0].sprite->opacity(), 255);
    for (auto& b : l.board().balls()) EXPECT_TRUE(b.sprite->physicsBody()->isGravityEnabled());
    EXPECT_EQ(l.hud().star_icon()->position(),
              (Vec2{l.setup().center.x - 79, l.setup().center.y + 145}));
}

TEST(Home, SettingsPanelAndToggles) {
    Game g;
    auto& l = *g.layer;
    g.seconds(1.1f);
    g.tap(l.home_screen().settings_button()->position());
    g.frames(3);
    g.tap(l.home_screen()
              .settings_button()
              ->position());  // the panel is still fading in: nothing happens
    g.seconds(0.3f);
    EXPECT_EQ(l.home_screen().sound_button()->opacity(), 255);
    EXPECT_EQ(l.run_state(), RunState::Home);

    // Sound and vibration are stored as 1 for on and -1 for off, not 0. Each starts as on here, so
    // the first tap turns it off.
    g.tap(l.home_screen().sound_button()->position());
    EXPECT_EQ(g.profile("sound"), -1);
    EXPECT_EQ(g.engine.audio().effectsVolume(), 0);
    EXPECT_EQ(l.home_screen().sound_button()->frameName(), "b_soundoff.png");
    g.tap(l.home_screen().sound_button()->position());
    EXPECT_EQ(g.profile("sound"), 1);
    EXPECT_EQ(g.engine.audio().effectsVolume(), 1);

    // Read before both taps, so the check below covers the pair: off and on again gives exactly
    // one vibration.
    int vibrations = g.engine.events().vibrations;
    g.tap(l.home_screen().vibe_button()->position());
    EXPECT_EQ(g.profile("vibe"), -1);
    g.tap(l.home_screen().vibe_button()->position());
    EXPECT_EQ(g.profile("vibe"), 1);
    EXPECT_EQ(g.engine.events().vibrations, vibrations + 1);

    g.tap(l.home_screen().settings_button()->position());
    g.seconds(0.3f);
    EXPECT_EQ(l.home_screen().sound_button()->opacity(), 0);
    EXPECT_EQ(l.run_state(), RunState::Home) << "button taps never start the run";
}

TEST(Home, GiftButtonOnlyForItsCohort) {
    for (int cohort : {-1, 5}) {
        Game g({{"mixpanel_cohort", cohort}});
        SCOPED_TRACE(cohort);
        EXPECT_EQ(g.layer->home_screen().gift_button()->opacity(), cohort == 5 ? 255 : 0);
        g.seconds(1.1f);
        g.tap(g.layer->home_screen().gift_button()->position());
        // Hidden, the tap falls through to the field; shown, it opens the daily screen
        // (or does nothing while that screen is not there), and never starts the run.
        EXPECT_EQ(g.current()->run_state() == RunState::Home, cohort == 5);
    }
}

TEST(Home, ButtonsOfOtherScreensNeverCrash) {
    for (const char* which : {"upgrade", "customize", "challenge"}) {
        // A new game for each button, because an opened screen may have removed the game layer.
        Game g;
        // The reference stays good even if the layer leaves the scene, since the fixture still
        // holds it; that is why parent() can be asked below.
        auto& l = *g.layer;
        g.seconds(1.1f);
        eng::Node& b = std::string(which) == "upgrade"     ? *l.home_screen().upgrade_button()
                       : std::string(which) == "customize" ? *l.home_screen().customize_button()
                                                           : *l.home_screen().challenge_button();
        g.tap(b.position());
        g.seconds(0.5f);
        SCOPED_TRACE(which);
        // Either the screen opened over a removed game layer, or nothing happened.
        if (l.parent()) {
            EXPECT_EQ(l.run_state(), RunState::Home);
        } else {
            bool opened = false;
            // An opened screen is recognised by its z order of 800 in the root scene.
            for (auto& child : g.scene->children()) opened |= child->localZOrder() == 800;
            EXPECT_TRUE(opened);
        }
    }
}

// Three rewards are due at once and come one by one in a fixed order. Each is marked in the
// profile while its panel is up, before the player dismisses it, and the touch that closes one
// panel brings the next. Only when none is left does a touch on the field start the run.
TEST(Home, ReachedGoalsAreAnnouncedOnePanelPerTouch) {
    // played_time 3 earns ball1, track_block 1000 earns ball3 and the third theme.
    Game g({{"played_time", 3}, {"track_block", 1000}});
    auto& l = *g.layer;
    const char* expected[] = {"ball1.png", "ball3.png", "unlockedtheme3"};
    for (const char* key : expected) {
        SCOPED_TRACE(key);
        ASSERT_EQ(l.home_screen().announcing(), 1);
        EXPECT_EQ(g.profile(key), 1);
        // 5 frames are about 0.08 seconds, too short for the panel to arrive. The further 0.6
        // seconds let it settle, so the second tap counts.
        g.frames(5);
        g.tap({l.setup().center.x, l.setup().center.y});  // still sliding in: nothing happens
        EXPECT_EQ(l.home_screen().announcing(), 1);
        g.seconds(0.6f);
        g.tap({l.setup().center.x, l.setup().center.y});
    }
    EXPECT_EQ(l.home_screen().announcing(), 0);
    EXPECT_EQ(g.profile("track_new"), 1);
    EXPECT_EQ(l.home_screen().new_badge()->opacity(), 255);
    EXPECT_EQ(l.run_state(), RunState::Home) << "dismissals never start the run";
    g.tap({l.setup().center.x, l.setup().center.y - 60});
    EXPECT_NE(l.run_state(), RunState::Home);
}
