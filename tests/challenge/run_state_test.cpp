// The challenge's state machine through the touch path, the contact handler, the
// background event and the back key: a challenge ends once and is recorded once, a pause
// freezes its clock, and nothing of a decided game can start it again.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "shell/app.h"

using challenge_test::break_record;
using challenge_test::Entry;
using challenge_test::Pack;
using challenge_test::Session;
using challenge_test::touch_node;

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChallengeState. Moved into the unnamed namespace below, it would no longer be found and failures
// would not show the state names.
inline void PrintTo(ChallengeState s, std::ostream* os) {
    *os << challenge_state_name(s);
}

namespace {

// 0: break both (type 1); 1: a type-4 countdown of 3 s; 2: strong blocks that sink (type 1).
const std::vector<Entry>& entries() {
    static const std::vector<Entry> e = {
        {.reward = 20, .level = "11,0,0,0,0,0,12\n"},
        {.type = 4, .time = 3, .reward = 20, .level = "11,0,0,0,0,0,12\n"},
        {.difficulty_adjust = 100, .y_adjust = 10, .level = "19,19,19,0,0,0,0\n"},
    };
    return e;
}

// A fresh game for one case. The order of the members matters: the session is built from the
// pack's folder, so the pack has to come first, and it is also destroyed after the session.
// Holding g keeps the first game's layer readable after another screen has taken its place.
struct Table {
    Pack pack{entries()};
    Session s{{{"star", 100}}, pack.dir()};
    std::shared_ptr<ChaGameLayer> g;

    void open(int k) { g = s.open_game(k); }
    void start() { s.tap({s.center.x, s.center.y}); }
    // Fits the boards of challenges 0 and 1, which have exactly two blocks. Play must be started
    // first, and the second break decides the game.
    void win() {
        start();
        break_record(*g, 0);
        break_record(*g, 1);
    }
    // Leaves and returns in one go, so what a case checks afterwards is the state after the
    // return.
    void background() {
        shell::enterBackground(s.engine);
        s.frames(30);  // nothing runs
        shell::enterForeground(s.engine);
    }
    void tap_field() { s.tap({s.center.x, s.center.y + 50}); }
};

struct Case {
    const char* name;
    int challenge;
    std::function<void(Table&)> events;
    // The state of the first game's layer, even where a retry or the selection has replaced it.
    // HandedOver is what such a layer ends in.
    ChallengeState reached;
    int submissions;  // "TopChallenges" once per decided game
    int stars;        // the balance in the profile at the end
};

const std::vector<Case>& cases() {
    static const std::vector<Case> c = {
        {"background after a win, then a tap", 0,
         [](Table& t) {
             t.win();
             t.background();
             t.tap_field();  // the close mark is not up yet: dropped
             // Coming back from the background must not restart the checks of a game that is
             // already won.
             EXPECT_FALSE(t.g->isScheduled("check_death"));
             t.s.seconds(1.2f);  // the reward arrives
         },
         ChallengeState::Won, 1, 120},
        {"back key before the panel can be left, then after", 0,
         [](Table& t) {
             t.win();
             // The key counts as handled even while the panel cannot be left yet, and the state
             // stays as it was. Only the second press, after the panel has come in, opens the
             // selection.
             EXPECT_TRUE(t.g->onBack());
             EXPECT_EQ(t.g->run_state(), ChallengeState::Won);
             t.s.seconds(1.6f);
             EXPECT_TRUE(t.g->onBack());
             EXPECT_TRUE(t.s.find<ChallengeLayer>());
         },
         ChallengeState::HandedOver, 1, 120},
        {"back button under the panel pays the reward once", 0,
         [](Table& t) {
             t.win();
             // Leaves before the reward has arrived. The 20 stars must still be paid, and paid
             // once: 100 + 20 = 120.
             t.s.seconds(0.3f);
             t.s.tap({t.s.center.x + 78, t.s.center.y + 145});
             t.s.seconds(1.5f);
         },
         ChallengeState::HandedOver, 1, 120},
        {"background after a loss, retry tapped too early", 2,
         [](Table& t) {
             t.start();
             t.s.seconds(0.6f);
             // An ASSERT in here ends only this lambda, so the loop that runs the cases has to
             // look for fatal failures itself.
             ASSERT_EQ(t.g->run_state(), ChallengeState::Lost);
             t.background();
             t.s.tap({t.s.center.x, t.s.center.y - 58});
             // The layer still hangs in the scene, so the early tap did not start a retry.
             EXPECT_EQ(t.g->parent(), t.s.scene.get()) << "the panel is not ready";
             t.s.seconds(1.6f);
             t.s.tap({t.s.center.x, t.s.center.y - 58});
             auto retry = t.s.find<ChaGameLayer>();
             ASSERT_TRUE(retry && retry != t.g);
             EXPECT_EQ(retry->run_state(), ChallengeState::Ready);
         },
         ChallengeState::HandedOver, 1, 100},
        {"the countdown runs out in the step that clears the board", 1,
         [](Table& t) {
             t.start();
             // With 0.01 s left, a timer step of 0.02 s passes zero while one block still stands,
             // so the game is lost. The break after it clears the board but must not turn the loss
             // into a win, pay the reward or submit a second time.
             t.g->goal_for_test().set_time_left_for_test(0.01f);
             break_record(*t.g, 0);
             t.g->challenge_timer(0.02f);  // lost by the clock, if it were still running
             break_record(*t.g, 1);
             t.s.seconds(0.5f);
         },
         ChallengeState::Lost, 1, 100},
        {"background in play freezes the countdown; a tap resumes", 1,
         [](Table& t) {
             t.start();
             t.s.seconds(0.5f);
             t.background();
             ASSERT_EQ(t.g->run_state(), ChallengeState::Paused);
             // Clock and board height are noted once the pause holds and compared exactly two
             // seconds later, so even a single step that slipped through would show.
             float left = t.g->goal().time_left();
             float y = t.g->board().container()->position().y;
             t.s.seconds(2);
             EXPECT_EQ(t.g->goal().time_left(), left);
             EXPECT_EQ(t.g->board().container()->position().y, y);
             EXPECT_EQ(t.g->hud().paused_label()->opacity(), 255);
             t.tap_field();
             ASSERT_EQ(t.g->run_state(), ChallengeState::Playing);
             t.s.seconds(0.5f);
             // A clock that merely kept its value would pass the checks above; this one shows that
             // it runs again.
             EXPECT_LT(t.g->goal().time_left(), left);
         },
         ChallengeState::Playing, 0, 100},
        {"background before the first touch of a timed challenge", 1,
         [](Table& t) {
             t.background();
             ASSERT_EQ(t.g->run_state(), ChallengeState::Paused);
             t.s.seconds(0.5f);
             t.tap_field();
             // The tap that ends the pause must not also count as the first touch, or the
             // countdown would start without the player asking for it.
             EXPECT_EQ(t.g->run_state(), ChallengeState::Ready) << "back where it was";
         },
         ChallengeState::Ready, 0, 100},
        {"background before the first touch of an untimed challenge", 0,
         [](Table& t) { t.background(); }, ChallengeState::Ready, 0, 100},
        {"back key twice in play: pause, then resume", 0,
         [](Table& t) {
             t.start();
             EXPECT_TRUE(t.g->onBack());
             EXPECT_EQ(t.g->run_state(), ChallengeState::Paused);
             EXPECT_TRUE(t.g->onBack());
         },
         ChallengeState::Playing, 0, 100},
        {"background while paused, then the back button", 0,
         [](Table& t) {
             // A pause that was already there must survive the trip to the background, and the
             // back button still works under it. The game is left undecided, so nothing is
             // submitted and the balance stays at 100.
             t.start();
             t.s.seconds(0.5f);
             t.g->onBack();
             t.background();
             EXPECT_EQ(t.g->run_state(), ChallengeState::Paused);
             t.s.tap({t.s.center.x + 78, t.s.center.y + 145});
             EXPECT_TRUE(t.s.find<ChallengeLayer>());
         },
         ChallengeState::HandedOver, 0, 100},
    };
    return c;
}

}  // namespace

TEST(ChallengeRunState, EventSequences) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Table t;
        t.open(c.challenge);
        c.events(t);
        // Stops the whole test, because the values below mean little once a case has broken off
        // halfway.
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(t.g->run_state(), c.reached);
        EXPECT_EQ(static_cast<int>(t.s.submissions.size()), c.submissions);
        EXPECT_EQ(t.s.profile("star"), c.stars);
        // Counted once, when the game was decided (the deciding break counts after it).
        const int counted = t.s.profile("track_block");
        if (c.submissions == 0) {
            // A game that was left or is still running adds nothing to the player's total of
            // blocks.
            EXPECT_EQ(counted, 0);
        } else {
            // Either count is accepted for the deciding break: with two blocks broken, the profile
            // may hold 1 or 2.
            EXPECT_GE(counted, t.g->board().blocks_broken() - 1);
            EXPECT_LE(counted, t.g->board().blocks_broken());
        }
    }
}

// Through the contact handler: a hit takes the damage off while more is left, and breaks
// the block once the damage reaches what is left.
TEST(ChallengeRunState, BlockRuleThroughTheContactHandler) {
    // A goal of 10 cannot be reached with three blocks, so the game stays undecided while the hits
    // are tried out.
    Pack pack({{.type = 5, .amount = 10, .level = "11,11,11,0,0,0,0\n"}});
    Session s({}, pack.dir());
    auto g = s.open_game(0);
    s.tap({s.center.x, s.center.y});
    eng::Node& ball = *g->board().balls().front().sprite;
    // Sets the hits directly, so the outcome does not depend on the strength worked out from code
    // and tier. An ordinary ball takes off one: 2 becomes 1, and the next touch breaks the block.
    g->board_for_test().records_for_test()[0].hits = 2;
    EXPECT_TRUE(touch_node(*g, ball, *g->board().blocks()[0].sprite));
    EXPECT_EQ(g->board().blocks()[0].hits, 1);
    EXPECT_EQ(*g->board().blocks()[0].label->text(), "1");
    EXPECT_TRUE(touch_node(*g, ball, *g->board().blocks()[0].sprite));
    EXPECT_EQ(g->board().blocks()[0].kind, play::kKindGone) << "one hit of one breaks it";
    EXPECT_EQ(g->board().blocks_broken(), 1);

    auto special = play::make_special_ball(s.engine, {s.center.x, s.center.y});
    // The contact handler is given a node, and the tag marks this one as a special ball.
    special->setTag(play::kTagSpecialBall);
    g->addChild(special, 80);
    g->board_for_test().records_for_test()[1].hits = 2;
    EXPECT_TRUE(touch_node(*g, *special, *g->board().blocks()[1].sprite));
    EXPECT_EQ(g->board().blocks()[1].kind, play::kKindGone) << "a special ball's two break a two";
    g->board_for_test().records_for_test()[2].hits = 3;
    // Two taken from three leaves one, so this block stays and the progress below counts just the
    // two that broke.
    EXPECT_TRUE(touch_node(*g, *special, *g->board().blocks()[2].sprite));
    EXPECT_EQ(g->board().blocks()[2].hits, 1);
    EXPECT_EQ(g->goal().progress(), 2);
    EXPECT_EQ(*g->hud().status_label()->text(), "2");
}

// Before the first touch the countdown or the goal counter holds the top centre; the
// balance waits at its place in play, clear of it, in every challenge that shows one.
TEST(ChallengeRunState, StatusAndBalanceApartBeforeTheFirstTouch) {
    // A balance of four digits makes a wide label, a harder case for the gap than a short one.
    Session s({{"star", 6000}});
    // Opened only to learn how many challenges there are, and removed before the first game is
    // opened.
    auto selection = s.open_selection();
    int checked = 0;
    const int count = static_cast<int>(selection->challenges.size());
    selection->removeFromParent();
    for (int k = 0; k < count; ++k) {
        auto g = s.open_game(k);
        // Types 4 to 6 are the ones with a countdown or a counter in the top centre.
        if (g->setup().type >= 4 && g->setup().type <= 6) {
            SCOPED_TRACE(k);
            ++checked;
            const float w = g->hud().star_label()->contentSize().width;
            const float right = g->hud().star_label()->position().x + w;
            // The balance is placed by its left edge and the status by its middle, hence the full
            // width above and half of it here. A status at x = 160 that is 60 wide begins at 130,
            // and the balance has to end before that.
            const float statusLeft = g->hud().status_label()->position().x -
                                     g->hud().status_label()->contentSize().width / 2;
            EXPECT_EQ(g->hud().status_label()->opacity(), 255);
            EXPECT_LT(right, statusLeft) << "the balance covers the status";
            EXPECT_LT(g->hud().star_icon()->position().x, g->hud().star_label()->position().x);
        }
        g->removeFromParent();
    }
    // Without this the test would pass even if no challenge had matched the types above.
    EXPECT_GT(checked, 0);
}
