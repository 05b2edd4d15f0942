// The run: death and warning, the continue offer, game over, and whole seeded runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/fake_providers.h"
#include "endless/phy_game_layer.h"
#include "game_fixture.h"
#include "play/play_rules.h"
#include "shell/rewarded_video.h"

using endless_test::Game;
using eng::Vec2;

namespace {

// Places the board so that the oldest block's centre is at world height y.
void put_oldest_block_at(PhyGameLayer& l, float worldY) {
    l.board().container()->stopAllActions();
    l.board().container()->setPosition(l.setup().center.x, worldY - l.board().blocks()[0].y);
}

// Runs frames until pred holds or the limit is reached; true when it held.
template <class Pred>
bool run_until(Game& g, Pred pred, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (pred()) return true;
        g.frames(1);
    }
    return pred();
}

// Starts the run and lets the oldest row sink just past the line: the first death.
void start_and_die(PhyGameLayer& l) {
    l.start_game();
    put_oldest_block_at(l, l.setup().center.y - 95);
    l.check_death(0);
}

void start_with_a_touch(Game& g) {
    Vec2 c = g.c();
    g.engine.touch().touchBegan({c.x, c.y - 60});
    g.frames(1);
    g.engine.touch().touchMoved({c.x + 25, c.y - 55});
    g.frames(1);
    g.engine.touch().touchEnded({c.x + 25, c.y - 55});
    g.frames(1);
}

}  // namespace

TEST(Death, WarningAtSixtyBelowCentreDeathOnlyPastTheLine) {
    struct Case {
        float centreBelow;  // how far the block's centre is below cy
        bool warning, death;
    } cases[] = {
        {40, false, false},
        {60, true, false},
        {88.5f, true, false},  // lower edge exactly on cy - 100.5
        {89, true, true},
    };
    for (const Case& c : cases) {
        Game g;
        auto& l = *g.layer;
        l.start_game();
        g.frames(1);
        put_oldest_block_at(l, l.setup().center.y - c.centreBelow);
        l.check_death(0);
        SCOPED_TRACE(c.centreBelow);
        // A death leaves the line lit instead of flashing.
        bool flashed = l.run_clock().danger_line()->runningActions() > 0 ||
                       l.run_clock().danger_line()->opacity() == 255;
        EXPECT_EQ(flashed, c.warning);
        EXPECT_EQ(l.run_state() == RunState::GameOver, c.death)
            << "no video: the first death ends the run";
    }
}

TEST(Death, BrokenBlocksAndPowerUpsNeverEndTheRun) {
    Game g;
    auto& l = *g.layer;
    l.start_game();
    for (int i = 0; i < 7; ++i) l.board_for_test().records_for_test()[i].kind = play::kKindGone;
    put_oldest_block_at(l, l.setup().center.y - 95);  // row 0 is below the line, row 1 is not
    l.check_death(0);
    EXPECT_NE(l.run_state(), RunState::GameOver);
}

TEST(Continue, OfferExpiresAfterSixTicks) {
    Game g({{"android_video_ready", 1}});
    auto& l = *g.layer;
    start_and_die(l);
    EXPECT_EQ(l.second_chance_state(), 1);
    EXPECT_EQ(l.run_state(), RunState::ContinueOffer);
    EXPECT_NE(l.run_state(), RunState::GameOver);
    EXPECT_EQ(l.continue_offer().revive_button()->position(),
              (Vec2{l.setup().center.x, l.setup().center.y + 30}));
    EXPECT_EQ(l.continue_offer().countdown_label()->string(), "5");
    g.seconds(5.5f);
    EXPECT_EQ(l.continue_offer().countdown_label()->string(), "0");
    EXPECT_NE(l.run_state(), RunState::GameOver);
    g.seconds(1);
    EXPECT_EQ(l.run_state(), RunState::GameOver)
        << "the next death check after the offer ends the run";
    EXPECT_EQ(g.profile("track_again"), 0);
}

TEST(Continue, SecondDeathAfterTheContinueEndsTheRun) {
    Game g({{"android_video_ready", 1}});
    auto& l = *g.layer;
    start_and_die(l);
    ASSERT_EQ(l.run_state(), RunState::ContinueOffer);
    g.seconds(0.2f);
    g.tap(l.continue_offer().revive_button()->position());
    EXPECT_EQ(l.run_state(), RunState::WaitingForVideo);
    EXPECT_EQ(l.continue_offer().revive_button()->position().y, l.setup().center.y - 1000);
    // The host's callbacks write the mailbox; the layer's poll picks it up.
    g.engine.store().setInt("video_continue", 2);
    g.seconds(0.3f);
    EXPECT_EQ(l.second_chance_state(), 2);
    EXPECT_EQ(l.run_state(), RunState::Playing);
    EXPECT_EQ(g.profile("video_continue"), 0);
    g.seconds(0.5f);
    EXPECT_GT(l.board().container()->position().y,
              l.setup().center.y - 95 - l.board().blocks()[0].y + 140)
        << "the board is pushed up by 150";
    put_oldest_block_at(l, l.setup().center.y - 95);
    l.check_death(0);
    EXPECT_EQ(l.run_state(), RunState::GameOver) << "no second offer in a run";
    EXPECT_EQ(g.profile("track_again"), 1);
}

// Puts the run into the continue offer with the recording providers in place; the plugin
// holds a video, so the offer is made whether or not the host has one ready.
std::shared_ptr<test_common::CallLog> offer_with_fake_providers(Game& g) {
    auto log = std::make_shared<test_common::CallLog>();
    test_common::useFakeProviders(g.engine, log);
    log->pluginAvailable = true;
    auto& l = *g.layer;
    start_and_die(l);
    g.seconds(0.2f);
    log->calls.clear();
    return log;
}

TEST(Continue, ReviveAsksTheProvidersInTheRequestOrder) {
    struct Case {
        const char* what;
        int hostReady;
        bool pluginHasVideo;
        std::vector<std::string> calls;
        RunState after;  // with nothing to show the offer stays open
    } cases[] = {
        {"host ready", 1, true, {"host-show"}, RunState::WaitingForVideo},
        {"plugin holds a video",
         0,
         true,
         {"plugin-show rewardvideo", "host-load"},
         RunState::WaitingForVideo},
        {"nothing to show",
         0,
         false,
         {"plugin-cache rewardvideo", "host-load"},
         RunState::ContinueOffer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game g({{"android_video_ready", c.hostReady}});
        auto log = offer_with_fake_providers(g);
        auto& l = *g.layer;
        ASSERT_EQ(l.run_state(), RunState::ContinueOffer);
        log->pluginAvailable = c.pluginHasVideo;
        g.tap(l.continue_offer().revive_button()->position());
        EXPECT_EQ(l.run_state(), c.after);
        EXPECT_EQ(log->calls, c.calls);
        EXPECT_EQ(g.profile("video_continue"), 0) << "the continue asks for no reward";
        EXPECT_EQ(g.profile("android_video_ready"), 0);
    }
}

// A plugin that sent only one dismiss notification for an earlier video must not swallow
// the close of the continue video: the offer would then wait for ever.
TEST(Continue, PluginContinueClosedEarlyEndsTheRunAfterALoneDismiss) {
    Game g;
    auto service = rewarded::install(g.engine);
    service->listener().adViewWillDismissScreen(rewarded::kPlacement);
    g.seconds(0.2f);  // the home screen's poll takes the "closed" of that video
    ASSERT_EQ(g.profile("video_continue"), 0);
    auto log = offer_with_fake_providers(g);
    auto& l = *g.layer;
    g.tap(l.continue_offer().revive_button()->position());
    ASSERT_EQ(log->calls.front(), "plugin-show rewardvideo");
    service->listener().adViewDidDismissScreen(rewarded::kPlacement);
    g.seconds(0.5f);
    EXPECT_EQ(l.run_state(), RunState::GameOver);
}

TEST(Continue, DecliningEndsTheRun) {
    Game g({{"android_video_ready", 1}});
    auto& l = *g.layer;
    start_and_die(l);
    g.seconds(1.6f);  // the skip help has faded in
    ASSERT_EQ(l.hud().help_label()->opacity(), 255);
    g.tap({l.setup().center.x - 60, l.setup().center.y - 130});
    g.frames(2);
    EXPECT_EQ(l.run_state(), RunState::GameOver);
}

// The difficulty starts at the base strength and climbs once a second of play by power x
// 0.025 x the speed factor (1 + 0.03 a speed level): after N seconds it is
// base + N x power x 0.025 x speed factor.
TEST(Difficulty, ClimbsByPowerTimesAStepOfAFortiethTimesTheSpeedFactorEachSecond) {
    struct Case {
        int power, speed;
    };
    for (Case c : {Case{1, 1}, Case{4, 10}, Case{12, 3}}) {
        SCOPED_TRACE(::testing::Message() << "power " << c.power << ", speed " << c.speed);
        Game g({{"power", c.power}, {"speed", c.speed}});
        auto& l = *g.layer;
        const double speedFactor = 1 + 0.03 * c.speed;
        EXPECT_FLOAT_EQ(l.setup().speed_factor, static_cast<float>(speedFactor));
        start_with_a_touch(g);
        const double base = l.setup().base_strength;
        EXPECT_FLOAT_EQ(l.run_clock().difficulty(), static_cast<float>(base));
        int seconds = 0;
        for (int n : {1, 2, 5, 10}) {
            g.seconds(static_cast<float>(n - seconds) + (seconds == 0 ? 0.5f : 0.0f));
            seconds = n;
            ASSERT_EQ(l.run_state(), RunState::Playing);
            const double want = base + n * c.power * 0.025 * speedFactor;
            EXPECT_NEAR(l.run_clock().difficulty(), want, 1e-4 * want) << n << " s";
        }
    }
}

TEST(Pause, PauseAndResumeFreezeTheClock) {
    Game g;
    auto& l = *g.layer;
    start_with_a_touch(g);
    g.seconds(0.6f);
    ASSERT_EQ(l.hud().pause_button()->opacity(), 255);
    g.tap(l.hud().pause_button()->position());
    EXPECT_EQ(l.run_state(), RunState::Paused);
    EXPECT_FALSE(l.isScheduled("move_block_row"));
    float y = l.board().container()->position().y;
    float d = l.run_clock().difficulty();
    g.seconds(2);
    EXPECT_EQ(l.board().container()->position().y, y);
    EXPECT_EQ(l.run_clock().difficulty(), d);
    EXPECT_EQ(l.hud().help_label()->opacity(), 255);
    EXPECT_EQ(l.hud().restart_button()->opacity(), 255);
    // A tap on the field resumes instead of aiming.
    g.tap({l.setup().center.x + 40, l.setup().center.y - 40});
    EXPECT_EQ(l.run_state(), RunState::Playing);
    EXPECT_TRUE(l.isScheduled("move_block_row"));
    g.seconds(1.5f);
    EXPECT_LT(l.board().container()->position().y, y);
    EXPECT_GT(l.run_clock().difficulty(), d);
}

TEST(Pause, RestartBuildsAFreshLayer) {
    Game g;
    auto& l = *g.layer;
    start_with_a_touch(g);
    g.seconds(0.6f);
    g.tap(l.hud().pause_button()->position());
    g.seconds(1.1f);  // the pause panel has appeared
    g.tap(l.hud().restart_button()->position());
    auto now = g.current();
    ASSERT_TRUE(now);
    EXPECT_NE(now.get(), &l);
    EXPECT_EQ(now->run_state(), RunState::Home);
    EXPECT_EQ(now->board().row_counter(), 5);
    EXPECT_FALSE(l.parent());
}

TEST(GameOver, RatingMessages) {
    struct Case {
        int score, best, power;
        const char* key;
        int size, bursts;
    } cases[] = {
        {0, 0, 1, "lb_personal_best", 16, -1},     {500, 400, 1, "lb_personal_best", 16, -1},
        {20001, 90000, 2, "lb_incredible", 18, 4}, {20000, 90000, 2, "lb_amazing", 17, 2},
        {10001, 90000, 2, "lb_amazing", 17, 2},    {4001, 90000, 2, "lb_great_score", 16, 2},
        {2001, 90000, 2, "lb_nice_job", 15, 0},    {2000, 90000, 2, "lb_ooops", 15, 0},
    };
    for (const Case& c : cases) {
        RunRating r = rate_run(c.score, c.best, c.power);
        SCOPED_TRACE(c.score);
        EXPECT_STREQ(r.key, c.key);
        EXPECT_EQ(r.fontSize, c.size);
        EXPECT_EQ(r.bursts, c.bursts);
        EXPECT_EQ(r.winSound, std::string(c.key) != "lb_ooops");
    }
}

TEST(GameOver, SavesScoreAndAddsStatistics) {
    Game g({{"best", 50},
            {"track_ball", 10},
            {"track_ball1", 6},
            {"track_block", 100},
            {"track_block1", 40},
            {"track_power", 1}});
    auto& l = *g.layer;
    l.start_game();
    l.board_for_test().set_tally(120, 30, 9);
    l.power_ups_for_test().set_taken(2);
    l.end_game();
    EXPECT_EQ(l.run_state(), RunState::GameOver);
    EXPECT_EQ(g.profile("best"), 120);
    EXPECT_EQ(g.profile("last"), 120);
    EXPECT_EQ(g.profile("track_ball"), 10 + 9 - 4);
    EXPECT_EQ(g.profile("track_ball1"), 9);
    EXPECT_EQ(g.profile("track_block"), 130);
    EXPECT_EQ(g.profile("track_block1"), 40) << "30 is not a new record";
    EXPECT_EQ(g.profile("track_power"), 3);
    EXPECT_EQ(g.profile("track_again"), 0);
    ASSERT_FALSE(g.engine.events().leaderboard.empty());
    EXPECT_EQ(g.engine.events().leaderboard.back(),
              (std::pair<std::string, long>{"TopScore", 120}));
    ASSERT_TRUE(l.hud().rating_label());
    for (auto& b : l.board().balls()) {
        EXPECT_FALSE(b.sprite->physicsBody()->isEnabled());
        EXPECT_EQ(b.sprite->physicsBody()->categoryBitmask(), 0);
    }
    EXPECT_EQ(l.run_clock().danger_line()->opacity(), 255);
    // Nothing is left to pause: the pause button goes with the run.
    g.seconds(0.6f);
    EXPECT_EQ(l.hud().pause_button()->opacity(), 0);
}

TEST(Run, SeededRunFromFirstTouchToGameOver) {
    Game g({}, 12345);
    auto& l = *g.layer;
    EXPECT_EQ(l.run_state(), RunState::Home);
    start_with_a_touch(g);
    EXPECT_NE(l.run_state(), RunState::Home);
    EXPECT_EQ(g.profile("played_time"), 1);
    ASSERT_TRUE(run_until(
        g, [&] { return l.run_state() == RunState::GameOver; }, 60 * 60 * 20));
    EXPECT_GT(l.board().blocks_broken(), 0) << "balls circulate and break blocks";
    EXPECT_GT(l.board().score(), 0);
    EXPECT_GT(l.board().row_counter(), 10);
    EXPECT_EQ(g.profile("last"), l.board().score());
    EXPECT_EQ(g.profile("best"), l.board().score());
    // Balls are never lost: every ball is still in the field.
    for (auto& b : l.board().balls()) {
        Vec2 p = b.sprite->position();
        EXPECT_GT(p.x, l.setup().center.x - 95);
        EXPECT_LT(p.x, l.setup().center.x + 95);
        EXPECT_GT(p.y, l.setup().center.y - 135);
        EXPECT_LT(p.y, l.setup().center.y + 135);
    }
    // After a second the run hands over (to the upgrade screen, or a fresh home screen).
    g.seconds(1.2f);
    auto now = g.current();
    bool upgrade = false;
    for (auto& child : g.scene->children()) upgrade |= child->localZOrder() == 800;
    EXPECT_TRUE(upgrade || (now && now.get() != &l));
}

TEST(Run, SeededRunThroughTheContinue) {
    Game g({{"android_video_ready", 1}}, 777);
    auto& l = *g.layer;
    start_with_a_touch(g);
    ASSERT_TRUE(run_until(
        g, [&] { return l.second_chance_state() == 1; }, 60 * 60 * 20));
    EXPECT_NE(l.run_state(), RunState::GameOver);
    g.seconds(0.3f);
    g.tap(l.continue_offer().revive_button()->position());
    ASSERT_EQ(l.run_state(), RunState::WaitingForVideo);
    EXPECT_FALSE(g.engine.events().videoRequests.empty());
    g.seconds(2);
    g.engine.store().setInt("video_continue", 2);  // completed, then closed
    g.seconds(0.2f);
    EXPECT_EQ(l.second_chance_state(), 2);
    int framesAfter = 0;
    ASSERT_TRUE(run_until(
        g, [&] { return ++framesAfter, l.run_state() == RunState::GameOver; }, 60 * 60 * 20));
    // Six rows of room at 25 units per 2.85 s: the run goes on for well over ten seconds.
    EXPECT_GT(framesAfter, 60 * 10) << "the run went on after the continue";
    EXPECT_EQ(g.profile("track_again"), 1);
}

TEST(GameOver, AWorseRunKeepsTheBest) {
    Game g({{"best", 500}, {"last", 400}});
    auto& l = *g.layer;
    l.start_game();
    l.board_for_test().set_tally(120, l.board().blocks_broken(), l.board().ball_count());
    l.end_game();
    EXPECT_EQ(g.profile("best"), 500);
    EXPECT_EQ(g.profile("last"), 120);
    ASSERT_EQ(g.engine.events().leaderboard.size(), 1u);
    EXPECT_EQ(g.engine.events().leaderboard[0].second, 120);
}

// The result must be on disk when the run ends: the app may be killed under the upgrade
// screen. A second store opened on the same file sees only what was flushed.
TEST(GameOver, TheResultIsOnDiskAtTheGameOver) {
    std::string dir = ::testing::TempDir() + "/varnello-flush-" + std::to_string(::getpid());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    eng::EngineConfig config = test_common::headless_config(7);
    config.profilePath = dir + "/profile.db";
    {
        test_common::HeadlessGame g(config, {{"best", 50}});
        auto layer = PhyGameLayer::create(g.engine);
        g.scene->addChild(layer, 100, 1);
        g.frames(1);
        layer->start_game();
        g.seconds(0.5f);
        layer->board_for_test().set_tally(321, 17, 6);
        layer->end_game();
        eng::SettingsStore reopened(config.profilePath);
        EXPECT_EQ(reopened.getInt("best"), 321);
        EXPECT_EQ(reopened.getInt("last"), 321);
        EXPECT_EQ(reopened.getInt("track_block"), 17);
        EXPECT_EQ(reopened.getInt("track_block1"), 17);
        EXPECT_EQ(reopened.getInt("track_ball"), 2);
    }
    std::filesystem::remove_all(dir);
}

// While the time power-up holds the board, resuming still restarts the death check: a
// block left under the line by the pause ends the run at the next check.
TEST(Pause, ResumeUnderTheTimePowerUpStillChecksForDeath) {
    Game g;
    auto& l = *g.layer;
    start_with_a_touch(g);
    g.seconds(0.6f);
    auto item = eng::Sprite::createWithFrame(g.engine, "circle.png");
    l.board().container()->addChild(item, 110);
    l.pick_up_power_up(3, *item);  // the time power-up holds the board
    g.tap(l.hud().pause_button()->position());
    ASSERT_EQ(l.run_state(), RunState::Paused);
    put_oldest_block_at(l, l.setup().center.y - 95);
    g.seconds(0.3f);
    g.tap({l.setup().center.x, l.setup().center.y - 40});  // resume
    ASSERT_EQ(l.run_state(), RunState::Playing);
    EXPECT_FALSE(l.isScheduled("move_block_row")) << "the board stays held";
    g.seconds(0.6f);
    EXPECT_EQ(l.run_state(), RunState::GameOver);
}
