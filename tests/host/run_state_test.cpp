// The run's state machine, driven as a player and the video providers drive it: script
// lines through the touch path and the video verbs, in both game modes. Each row of a
// table is a sequence of events; each ends with the same checks: the run ended at most
// once, its result was recorded once, no stale result touched the next home screen, and
// the state reached.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/desktop/dump.h"
#include "progression/store_layer.h"
#include "run_state_fixture.h"

namespace hosttest {
namespace {

// On the 1080 x 1920 frame the visible centre is (240, 160).
constexpr const char* kStart =
    "90 touch-begin 240 100\n91 touch-move 241 100\n92 touch-end 241 100\n";
constexpr const char* kPauseSpot = "318 305";  // pause button, then restart
constexpr const char* kHelpLabel = "240 80";   // resume, skip and decline help
constexpr const char* kRevive = "240 190";

std::string tap(int frame, const char* where) {
    return std::to_string(frame) + " tap " + where + "\n";
}

struct Endless {
    ScriptedGame g;
    std::shared_ptr<PhyGameLayer> run;  // the layer the run is played on

    Endless(const char* name, const std::string& beforeStart) : g(name) {
        g.play(beforeStart + kStart);
        run = g.find<PhyGameLayer>();
    }
    RunState state() const { return run ? run->run_state() : RunState::HandedOver; }
    bool die() {
        return g.until([&] { return state() != RunState::Playing; });
    }
    // Closes the upgrade screen that follows a run, once its entrance is over.
    void close_upgrade() {
        ASSERT_TRUE(g.until([&] { return g.find<UpgradeLayer>() != nullptr; }));
        g.frames(60);
        auto up = g.find<UpgradeLayer>();
        eng::Vec2 p = up->closeButton()->worldPosition();
        g.play("0 tap " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n");
        g.frames(30);
    }
};

struct EndlessCase {
    const char* name;
    const char* beforeStart;  // script lines before the first touch (frames < 90)
    std::function<void(Endless&)> events;
    RunState reached;
    bool ended;  // the run reached its game over: one submission and one record
};

// The run's result, once: one submission, the statistics of this run once, at most one
// upgrade screen; and a home screen built after it untouched by any late result.
void check_once(Endless& t, const EndlessCase& c) {
    ScriptedGame& g = t.g;
    PhyGameLayer& run = *t.run;
    EXPECT_EQ(run.run_state(), c.reached) << run_state_name(run.run_state());
    EXPECT_EQ(g.submissions("TopScore"), c.ended ? 1 : 0);
    EXPECT_LE(g.count<UpgradeLayer>(), 1);
    if (c.ended) {
        EXPECT_EQ(g.profile("last"), run.board().score());
        EXPECT_EQ(g.profile("best"), run.board().score());
        EXPECT_EQ(g.profile("track_block"), run.board().blocks_broken());
        EXPECT_EQ(g.profile("track_ball"), run.board().ball_count() - 4);
        EXPECT_EQ(g.profile("track_again"), run.second_chance_state() == 2 ? 1 : 0);
    } else {
        EXPECT_EQ(g.profile("track_block"), 0);
    }
    auto home = g.find<PhyGameLayer>();
    if (home && home != t.run) {
        EXPECT_EQ(home->run_state(), RunState::Home);
        EXPECT_EQ(home->board().container()->position(), home->setup().center) << "the board slid";
        EXPECT_EQ(home->hud().paused_label()->opacity(), 0);
        EXPECT_EQ(home->hud().pause_button()->opacity(), 0);
        EXPECT_EQ(home->second_chance_state(), 0);
    }
}

const std::vector<EndlessCase>& endless_cases() {
    static const std::vector<EndlessCase> cases = {
        // A finished run can neither pause nor resume.
        {"pause and resume after the game over", "",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             ASSERT_EQ(t.state(), RunState::GameOver);
             t.g.play(tap(5, kPauseSpot) + tap(30, kHelpLabel));
             t.g.frames(120);
         },
         RunState::HandedOver, true},
        // Skipping while the video is on its way ends the run; the result that comes
        // afterwards belongs to no screen.
        {"skip, then the video's result on the next home screen", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             ASSERT_EQ(t.state(), RunState::ContinueOffer);
             t.g.play(tap(20, kRevive));
             ASSERT_EQ(t.state(), RunState::WaitingForVideo);
             t.g.play(tap(100, kHelpLabel));
             ASSERT_EQ(t.state(), RunState::GameOver);
             t.close_upgrade();
             t.g.play("10 video-complete\n12 video-close\n");
             t.g.frames(60);
             auto home = t.g.find<PhyGameLayer>();
             EXPECT_TRUE(home && home != t.run) << "checked below: untouched";
         },
         RunState::HandedOver, true},
        {"skip, then the video's result under the upgrade screen", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play(tap(20, kRevive) + tap(120, kHelpLabel) +
                      "130 video-complete\n132 video-close\n");
             t.g.frames(120);
         },
         RunState::HandedOver, true},
        // A second tap on revive while the video starts keeps the run.
        {"double tap on revive", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play(tap(101, kRevive) + tap(103, kRevive));
             ASSERT_EQ(t.state(), RunState::WaitingForVideo);
             t.g.play("30 video-complete\n32 video-close\n");
             t.g.frames(10);
             ASSERT_EQ(t.state(), RunState::Playing);
             EXPECT_EQ(t.run->second_chance_state(), 2);
             ASSERT_TRUE(t.die());
             t.g.frames(90);
         },
         RunState::HandedOver, true},
        // The plugin's video is gone by the time revive is tapped: the player is told,
        // the offer runs on and ends the run.
        {"revive with a vanished video", "80 plugin-available on\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             ASSERT_EQ(t.state(), RunState::ContinueOffer);
             t.g.play("50 plugin-available off\n" + tap(80, kRevive));
             EXPECT_EQ(t.state(), RunState::ContinueOffer);
             bool told = false;
             for (const auto& n : t.run->children())
                 if (const std::string* s = n->text()) told |= s->rfind("Loading video", 0) == 0;
             EXPECT_TRUE(told);
             EXPECT_TRUE(t.g.until([&] { return t.state() != RunState::ContinueOffer; }, 420));
             t.g.frames(90);
         },
         RunState::HandedOver, true},
        // However the offer ends without a continue, the run is recorded once.
        {"offer declined", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play(tap(100, kHelpLabel));
             EXPECT_EQ(t.state(), RunState::GameOver);
         },
         RunState::GameOver, true},
        {"offer run out", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.frames(6 * 60 + 10);
             EXPECT_EQ(t.state(), RunState::GameOver);
         },
         RunState::GameOver, true},
        // The close and the completion of one showing in the same poll, the close first:
        // a watched video, so the run goes on.
        {"video closed, then completed within one poll", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play(tap(30, kRevive) + "90 video-close\n90 video-complete\n");
             t.g.frames(10);
             EXPECT_EQ(t.run->second_chance_state(), 2);
             EXPECT_EQ(t.g.profile("video_continue"), 0);
         },
         RunState::Playing, false},
        {"video closed early", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play(tap(30, kRevive) + "90 video-close\n");
             t.g.frames(10);
         },
         RunState::GameOver, true},
        {"video given up on", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play(tap(30, kRevive) + tap(130, kHelpLabel));
         },
         RunState::GameOver, true},
        // A quick second tap on the pause spot resumes instead of restarting.
        {"second tap 0.58 s after the pause", "",
         [](Endless& t) {
             t.g.play(tap(60, kPauseSpot));
             ASSERT_EQ(t.state(), RunState::Paused);
             t.g.play(tap(33, kPauseSpot));
             EXPECT_EQ(t.g.find<PhyGameLayer>(), t.run) << "no restart";
         },
         RunState::Playing, false},
        // Background and foreground in every state: a running run pauses; everything
        // else stays as it was.
        {"background on the home screen", "60 background\n80 foreground\n",
         [](Endless& t) { EXPECT_EQ(t.state(), RunState::Playing) << "the first touch starts"; },
         RunState::Playing, false},
        {"background in play", "",
         [](Endless& t) {
             t.g.play("60 background\n90 foreground\n");
             t.g.frames(30);
             EXPECT_EQ(t.run->hud().paused_label()->opacity(), 255) << "back to the pause screen";
         },
         RunState::Paused, false},
        {"background while paused", "",
         [](Endless& t) { t.g.play(tap(60, kPauseSpot) + "90 background\n120 foreground\n"); },
         RunState::Paused, false},
        {"background during the offer", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play("10 background\n200 foreground\n");
         },
         RunState::ContinueOffer, false},
        {"background while the video plays", "80 video-ready\n",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play(tap(20, kRevive) +
                      "25 background\n200 video-complete\n201 video-close\n"
                      "202 foreground\n");
             t.g.frames(10);
             EXPECT_EQ(t.run->second_chance_state(), 2);
         },
         RunState::Playing, false},
        {"background at the game over", "",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.play("1 background\n30 foreground\n");
             t.g.frames(90);
         },
         RunState::HandedOver, true},
        {"background under the upgrade screen", "",
         [](Endless& t) {
             ASSERT_TRUE(t.die());
             t.g.frames(90);
             t.g.play("1 background\n30 foreground\n" + tap(40, kHelpLabel));
         },
         RunState::HandedOver, true},
    };
    return cases;
}

TEST(RunStateEndless, EventSequences) {
    for (const EndlessCase& c : endless_cases()) {
        SCOPED_TRACE(c.name);
        Endless t("runstate", c.beforeStart);
        ASSERT_TRUE(t.run);
        c.events(t);
        if (::testing::Test::HasFatalFailure()) return;
        check_once(t, c);
        // Recorded as it was played, the sequence replays to the same end state.
        RunResult replayed = t.g.replay();
        EXPECT_EQ(replayed.status, 0) << replayed.err;
    }
}

// --- the home screen's videos ------------------------------------------------------------

// Where a node is, as a script's tap.
std::string at(const eng::Node& n) {
    eng::Vec2 p = n.worldPosition();
    return std::to_string(p.x) + " " + std::to_string(p.y);
}

struct HomeCase {
    const char* name;
    std::function<void(ScriptedGame&)> events;  // the checks are the row's own
};

const std::vector<HomeCase>& home_cases() {
    static const std::vector<HomeCase> cases = {
        // A second tap on the double-star button while the video starts asks nothing: the
        // request in flight stays, and the watched video grants the bonus.
        {"double tap on the double-star button",
         [](ScriptedGame& g) {
             auto home = g.find<PhyGameLayer>();
             ASSERT_TRUE(home);
             const std::string x2 = at(*home->hud().multiplier_button());
             g.play("80 video-ready\n90 tap " + x2 + "\n94 tap " + x2 + "\n");
             EXPECT_EQ(g.profile("video_continue"), 300);
             g.play("40 video-complete\n41 video-close\n");
             g.frames(10);
             EXPECT_EQ(g.profile("star_multiplier"), 2);
             auto next = g.find<PhyGameLayer>();
             ASSERT_TRUE(next);
             EXPECT_TRUE(next != home) << "the home screen is built again with the bonus";
             EXPECT_EQ(next->hud().star_multiplier(), 2);
             EXPECT_EQ(next->run_state(), RunState::Home);
             EXPECT_EQ(g.profile("video_continue"), 0);
         }},
        // The store's star video completes after the player has left the store: the stars
        // are paid on the home screen, which says so once.
        {"a star video that completes after the store was left",
         [](ScriptedGame& g) {
             g.engine().store().setInt("star", 100);
             g.engine().store().flush();
             auto home = g.find<PhyGameLayer>();
             g.play("0 tap " + at(*home->home_screen().customize_button()) + "\n");
             auto store = g.find<StoreLayer>();
             ASSERT_TRUE(store);
             g.frames(40);
             // A ball priced above the balance: its panel offers the video.
             const StoreLayer::hero* dear = nullptr;
             for (const auto& r : store->ballRecords())
                 if (!dear && !r.owned && r.priced_in_stars && r.unlock_value > 100) dear = &r;
             ASSERT_TRUE(dear);
             g.play("0 tap " + at(*dear->button) + "\n");
             g.frames(40);
             ASSERT_EQ(store->hintPanel()->opacity(), 255);
             g.play("0 tap " + at(*store->unlockArea()) + "\n");
             g.frames(20);
             ASSERT_EQ(store->videoButton()->opacity(), 255);
             g.play("0 video-ready\n2 tap " + at(*store->videoButton()) + "\n");
             ASSERT_EQ(g.profile("video_continue"), 100);
             g.play("0 tap 180 260\n");  // away from the hint panel's buttons: it closes
             g.frames(40);
             g.play("0 tap " + at(*store->closeButton()) + "\n");
             g.frames(10);
             auto next = g.find<PhyGameLayer>();
             ASSERT_TRUE(next);
             EXPECT_EQ(g.profile("video_continue"), 100) << "the request survives the home screen";
             g.play("0 tap " + at(*next->hud().multiplier_button()) + "\n");
             EXPECT_EQ(g.profile("video_continue"), 100) << "the double-star button waits";
             g.play("30 video-complete\n31 video-close\n");
             g.frames(10);
             EXPECT_EQ(g.profile("star"), 120);
             EXPECT_EQ(g.profile("video_continue_star"), 0);
             EXPECT_EQ(*next->hud().star_label()->text(), "120");
             auto told = [&] {
                 int n = 0;
                 for (const auto& c : next->children())
                     if (const std::string* t = c->text()) n += *t == "Reward collected! +20";
                 return n;
             };
             EXPECT_EQ(told(), 1);
             g.frames(120);
             EXPECT_EQ(told(), 0) << "a transient message";
             EXPECT_EQ(g.profile("star"), 120) << "paid once";
             EXPECT_EQ(next->run_state(), RunState::Home);
         }},
    };
    return cases;
}

TEST(RunStateHome, EventSequences) {
    for (const HomeCase& c : home_cases()) {
        SCOPED_TRACE(c.name);
        ScriptedGame g("runstate-home");
        ASSERT_TRUE(g.until([&] { return g.find<PhyGameLayer>() != nullptr; }));
        c.events(g);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// A script can wait for a state: the game layer's node in the dump names it.
TEST(RunStateEndless, TheDumpNamesTheState) {
    Endless t("runstate-dump", "");
    ASSERT_TRUE(t.run);
    EXPECT_NE(host::dumpNode(*t.run).find("\"run_state\":\"Playing\""), std::string::npos);
    ASSERT_TRUE(t.die());
    EXPECT_NE(host::dumpNode(*t.run).find("\"run_state\":\"GameOver\""), std::string::npos);
    t.close_upgrade();
    auto home = t.g.find<PhyGameLayer>();
    ASSERT_TRUE(home);
    EXPECT_NE(host::dumpNode(*home).find("\"run_state\":\"Home\""), std::string::npos);
}

}  // namespace
}  // namespace hosttest
