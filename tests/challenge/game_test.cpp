// The challenge game on levels written by the tests: set-up, board, rules, results.
#include <gtest/gtest.h>

#include "challenge/level_file.h"
#include "fixture.h"
#include "play/play_rules.h"
#include "shell/profile_keys.h"

using challenge_test::break_record;
using challenge_test::Entry;
using challenge_test::Pack;
using challenge_test::Session;
using challenge_test::touch_node;

namespace {

// One row of seven columns with blocks in the first and last only. At difficulty_adjust 1 and tier
// 0 the last digit is the number of hits, so 11 breaks at one hit and 12 at two.
const char* kTwoSquares = "11,0,0,0,0,0,12\n";

// Broken records stay in the vector with kind 0, so its size does not tell how many blocks are
// left; each comparison adds 0 or 1.
int live_blocks(const ChaGameLayer& g) {
    int n = 0;
    for (const auto& b : g.board().blocks()) n += b.kind >= 1 && b.kind <= 4;
    return n;
}

// Looked up through the layer's own engine, so the comparison follows the session's language
// instead of a fixed text.
std::string passed(eng::Engine& e) {
    return LanguageManager::getInstance(e)->getStringForKey("lb_passed");
}
std::string failed(eng::Engine& e) {
    return LanguageManager::getInstance(e)->getStringForKey("lb_failed");
}

}  // namespace

TEST(ChallengeGame, StartingBalls) {
    // A ball_count of 0 still has to give one ball, and 20 is more than one row holds.
    Pack pack({{.ball_count = 0, .level = kTwoSquares},
               {.ball_count = 4, .level = kTwoSquares},
               {.ball_count = 20, .level = kTwoSquares}});
    // Declared after the pack, so it is destroyed first: ~Pack deletes the resource directory that
    // the session's engine was given.
    Session s({}, pack.dir());
    const float cx = s.center.x, cy = s.center.y;
    auto one = s.open_game(0);
    ASSERT_EQ(one->board().balls().size(), 1u);
    EXPECT_FLOAT_EQ(one->board().balls()[0].sprite->position().x, cx);

    // open_game adds a layer without removing the one before, so the layers of this test share the
    // scene.
    auto four = s.open_game(1);
    ASSERT_EQ(four->board().balls().size(), 4u);
    // Balls stand 10 apart, centred on cx: four of them lie at -15, -5, 5 and 15.
    for (int j = 0; j < 4; ++j) {
        EXPECT_FLOAT_EQ(four->board().balls()[j].sprite->position().x, cx - 15 + 10 * j);
        EXPECT_FLOAT_EQ(four->board().balls()[j].sprite->position().y, cy - 60);
        EXPECT_EQ(four->board().balls()[j].sprite->opacity(), 255);  // armed from the start
    }
    auto twenty = s.open_game(2);
    ASSERT_EQ(twenty->board().balls().size(), 20u);
    // A row holds 18 balls, from -85 to 85 (17 gaps of 10). The two left over are centred in a
    // second row, at -5 and 5, 10 units lower.
    EXPECT_FLOAT_EQ(twenty->board().balls()[0].sprite->position().x, cx - 85);
    EXPECT_FLOAT_EQ(twenty->board().balls()[17].sprite->position().x, cx + 85);
    EXPECT_FLOAT_EQ(twenty->board().balls()[18].sprite->position().x, cx - 5);
    EXPECT_FLOAT_EQ(twenty->board().balls()[19].sprite->position().x, cx + 5);
    EXPECT_FLOAT_EQ(twenty->board().balls()[19].sprite->position().y, cy - 70);
    EXPECT_EQ(*twenty->hud().ball_count_label()->text(), "20");
}

TEST(ChallengeGame, BoardFromTheLevelFile) {
    Pack pack({{.y_adjust = 0, .level = "11,0,99,0,0,0,30\n0,25,0,0,0,0,0\n"},
               {.y_adjust = 4, .level = "11,0,0,0,0,0,0\n"}});
    Session s({}, pack.dir());
    auto g = s.open_game(0);
    // Zeros leave no record. The others are stored row by row from the left: 11, 99, 30, then 25
    // from the second line.
    ASSERT_EQ(g->board().blocks().size(), 4u);
    // For this type progress starts at the number of blocks to break: 11, 30 and 25.
    EXPECT_EQ(g->goal().progress(), 3);  // the cherry is no block
    EXPECT_EQ(g->board().blocks()[0].kind, play::kKindSquare);
    EXPECT_EQ(g->board().blocks()[0].hits, 1);
    EXPECT_EQ(g->board().blocks()[1].kind, play::kKindPowerUp);
    EXPECT_EQ(g->board().blocks()[1].sprite->tag(), 11);
    EXPECT_FLOAT_EQ(g->board().blocks()[1].x, -25);
    EXPECT_EQ(g->board().blocks()[2].kind, play::kKindCircle);
    // The last digit of 30 is 0: a circle with no hits to take, marked as a bonus ball instead.
    EXPECT_EQ(g->board().blocks()[2].hits, 0);
    EXPECT_TRUE(g->board().blocks()[2].bonus_ball);
    EXPECT_EQ(g->board().blocks()[3].kind, play::kKindHexagon);
    // Later lines of the file lie higher: row 0 is at y 142 and each row adds 25, so row 1 is at
    // 167.
    EXPECT_FLOAT_EQ(g->board().blocks()[3].y, 167);
    EXPECT_EQ(g->board().blocks()[3].sprite->tag(), 103);
    // Row 0 starts above the ceiling's lower edge, behind the ceiling.
    EXPECT_FLOAT_EQ(g->board().blocks()[0].sprite->worldPosition().y, s.center.y + 142);
    EXPECT_EQ(g->setup().rows.size(), 2u);

    auto low = s.open_game(1);
    // Each unit of y_adjust lowers the board by 25: 142 - 4 x 25 = 42. The tests below use
    // y_adjust 10 to start a row at 142 - 250 = -108, already under the loss line.
    EXPECT_FLOAT_EQ(low->board().blocks()[0].sprite->worldPosition().y, s.center.y + 42);
}

TEST(ChallengeGame, SpeedAdjustZeroKeepsTheRowsStill) {
    Pack pack(
        {{.speed_adjust = 0, .level = kTwoSquares}, {.speed_adjust = 2, .level = kTwoSquares}});
    Session s({}, pack.dir());
    auto still = s.open_game(0);
    s.tap({s.center.x, s.center.y});
    s.seconds(7);
    EXPECT_FLOAT_EQ(still->board().container()->position().y, s.center.y);
    EXPECT_TRUE(still->started());

    auto moving = s.open_game(1);
    s.tap({s.center.x, s.center.y});
    s.seconds(1.5f);
    // Half of a 3 s step is half of 50 units. The tolerance of 1 unit equals about 0.06 s of
    // travel.
    EXPECT_NEAR(moving->board().container()->position().y, s.center.y - 25, 1);  // 50 units per 3 s
}

TEST(ChallengeGame, MissingOrBrokenLevelGivesAPlayableBoard) {
    Pack pack({{.type = 4, .time = 1, .level = "<missing>"},
               {.level = "\xEF\xBB\xBF 11 ,x\r\n\r\n40,99999999999,31\r\n"}});
    Session s({}, pack.dir());
    auto none = s.open_game(0);
    EXPECT_TRUE(none->board().blocks().empty());
    // No tap is sent, so the countdown of 1 s has to run from the opening of the layer, not from
    // the first touch.
    s.seconds(1.2f);
    EXPECT_TRUE(none->over());  // type 4 is still lost by its countdown

    auto odd = s.open_game(1);
    // The byte order mark and the spaces around 11 are skipped, while x, 40 and the number too
    // large for an int give no record. That leaves the 11 and the 31.
    ASSERT_EQ(odd->board().blocks().size(), 2u);
    EXPECT_EQ(odd->board().blocks()[0].kind, play::kKindSquare);
    EXPECT_EQ(odd->board().blocks()[1].kind, play::kKindCircle);
    // The blank line still counts as row 1, which puts the 31 in row 2: 142 + 50 - 100 = 92 with
    // the default y_adjust of 4.
    EXPECT_FLOAT_EQ(odd->board().blocks()[1].y, 25 * 2 - 100 + 142);
}

TEST(ChallengeGame, SpecialBallAgainstAThree) {
    Pack pack({{.level = "13,13,0,0,0,0,0\n"}});
    Session s({}, pack.dir());
    auto g = s.open_game(0);
    // The contact is handed straight to the layer, so it does not matter where the special ball
    // is.
    auto special = play::make_special_ball(s.engine, {0, 0});
    g->addChild(special, 80);
    EXPECT_TRUE(touch_node(*g, *special, *g->board().blocks()[0].sprite));
    // A special ball takes two hits off at once (3 - 2 = 1); the ordinary ball below takes one (3
    // - 1 = 2).
    EXPECT_EQ(g->board().blocks()[0].hits, 1);
    EXPECT_EQ(*g->board().blocks()[0].label->text(), "1");
    EXPECT_TRUE(touch_node(*g, *g->board().balls()[0].sprite, *g->board().blocks()[1].sprite));
    EXPECT_EQ(g->board().blocks()[1].hits, 2);
    EXPECT_EQ(*g->board().blocks()[1].label->text(), "2");
}

// Each type's win and loss, decided through the contact handler and the layer's timers.
TEST(ChallengeGame, TypesWinAndLose) {
    // The number after each entry is the challenge index passed to start(). Entries with y_adjust
    // 10 begin at -108, below the loss line at -88, so they show whether a type obeys that line.
    Pack pack({
        {.type = 1, .level = kTwoSquares},                                   // 0
        {.type = 1, .y_adjust = 10, .level = kTwoSquares},                   // 1: below the line
        {.type = 3, .level = kTwoSquares},                                   // 2
        {.type = 4, .time = 5, .level = kTwoSquares},                        // 3
        {.type = 4, .time = 2, .y_adjust = 10, .level = kTwoSquares},        // 4
        {.type = 5, .amount = 2, .level = "11,11,11,99,0,0,0\n"},            // 5
        {.type = 5, .amount = 5, .y_adjust = 10, .level = kTwoSquares},      // 6
        {.type = 6, .amount = 2, .time = 5, .level = "99,11,99,0,0,0,0\n"},  // 7
        {.type = 6, .amount = 2, .time = 2, .y_adjust = 10, .level = "99,11,0,0,0,0,0\n"},  // 8
        {.type = 7, .level = kTwoSquares},  // 9: no goal
    });
    // All the games share this session and open_game removes none of them, so s.seconds() also
    // runs older layers that are still in the scene. The shared pointers keep each layer readable
    // even after it leaves.
    Session s({}, pack.dir());
    // The tap in the centre is the aiming touch that starts play.
    auto start = [&](int k) {
        auto g = s.open_game(k);
        s.tap({s.center.x, s.center.y});
        return g;
    };

    // Types 1 and 3: every block broken wins; a block under the line loses.
    for (int k : {0, 2}) {
        auto g = start(k);
        break_record(*g, 0);
        // One of two blocks is broken: the win has to wait for the last one.
        EXPECT_FALSE(g->over());
        break_record(*g, 1);
        EXPECT_TRUE(g->over()) << k;
        EXPECT_EQ(*g->result().result_label()->text(), passed(g->engine())) << k;
    }
    auto sunk = start(1);
    // Long enough for the layer's timed loss check to run; no contact is needed for this loss.
    s.seconds(0.6f);
    EXPECT_TRUE(sunk->over());
    EXPECT_EQ(*sunk->result().result_label()->text(), failed(sunk->engine()));

    // Type 4: clearing wins before the countdown; the countdown loses; the line does not.
    auto timed = start(3);
    s.seconds(1);
    // Only about 1 s of the 5 is used, so the win cannot be mistaken for the end of the countdown.
    break_record(*timed, 0);
    break_record(*timed, 1);
    EXPECT_TRUE(timed->over());
    EXPECT_EQ(*timed->result().result_label()->text(), passed(timed->engine()));
    auto late = start(4);
    s.seconds(1.5f);
    EXPECT_FALSE(late->over());  // blocks under the line do nothing
    // 1.5 + 0.6 = 2.1 s, just past the limit of 2 s. The status then reads exactly 0.00s, so the
    // clock shows no negative rest.
    s.seconds(0.6f);
    EXPECT_TRUE(late->over());
    EXPECT_EQ(*late->hud().status_label()->text(), "0.00s");
    EXPECT_EQ(*late->result().result_label()->text(), failed(late->engine()));

    // Type 5: the break counter; cherries do not count.
    auto counter = start(5);
    // The cherry is record 3, after the three squares. It is hit first, and the status must still
    // read 1 after the first real block.
    touch_node(*counter, *counter->board().balls()[0].sprite, *counter->board().blocks()[3].sprite);
    break_record(*counter, 0);
    EXPECT_EQ(*counter->hud().status_label()->text(), "1");
    EXPECT_FALSE(counter->over());
    // The amount of 2 is reached here, so the game is won with the third square still standing.
    break_record(*counter, 1);
    EXPECT_TRUE(counter->over());
    EXPECT_EQ(*counter->hud().status_label()->text(), "2");
    EXPECT_EQ(*counter->result().result_label()->text(), passed(counter->engine()));
    auto counterLost = start(6);
    // Unlike type 4, this type does lose by the line: its blocks start at -108.
    s.seconds(0.6f);
    EXPECT_TRUE(counterLost->over());
    EXPECT_EQ(*counterLost->result().result_label()->text(), failed(counterLost->engine()));

    // Type 6: cherries win with blocks left; a cherry counts once; the countdown loses.
    auto cherries = start(7);
    eng::Node& ball = *cherries->board().balls()[0].sprite;
    // The contact handler returns false for a cherry and true for a block, as the special ball
    // test shows. The second call repeats the contact with a cherry already taken.
    EXPECT_FALSE(touch_node(*cherries, ball, *cherries->board().blocks()[0].sprite));
    EXPECT_FALSE(touch_node(*cherries, ball, *cherries->board().blocks()[0].sprite));
    EXPECT_EQ(cherries->goal().progress(), 1);
    EXPECT_FALSE(cherries->over());
    touch_node(*cherries, ball, *cherries->board().blocks()[2].sprite);
    EXPECT_TRUE(cherries->over());
    // The square between the two cherries was never hit, so clearing the board is not part of this
    // goal.
    EXPECT_EQ(live_blocks(*cherries), 1);
    EXPECT_EQ(*cherries->result().result_label()->text(), passed(cherries->engine()));
    auto cherriesLost = start(8);
    // The square starts under the line, yet the game goes on until its 2 s are over: type 6
    // ignores the line as type 4 does.
    s.seconds(1.5f);
    EXPECT_FALSE(cherriesLost->over());
    s.seconds(0.6f);
    EXPECT_TRUE(cherriesLost->over());
    EXPECT_EQ(*cherriesLost->result().result_label()->text(), failed(cherriesLost->engine()));

    // An unknown type cannot be won.
    auto odd = start(9);
    // With the board cleared, a type that fell back to the rule of type 1 would end here.
    break_record(*odd, 0);
    break_record(*odd, 1);
    EXPECT_FALSE(odd->over());
}

TEST(ChallengeGame, TypeThreeFiresYellowBallsFromTheStart) {
    Pack pack({{.type = 3, .level = kTwoSquares}});
    Session s({}, pack.dir());
    auto g = s.open_game(0);
    // No touch is sent, so every special ball found below was fired before play began.
    s.seconds(0.55f);
    int specials = 0;
    for (const auto& c : g->children())
        if (c->tag() == play::kTagSpecialBall) {
            ++specials;
            // An assertion, not an expectation: the next line dereferences the body.
            ASSERT_TRUE(c->physicsBody());
            EXPECT_NEAR(c->physicsBody()->velocity().x, 0, 1e-3);  // straight up
        }
    // Only a lower bound, so the test does not depend on the exact firing moment.
    EXPECT_GE(specials, 4);
    EXPECT_FALSE(g->started());
}

// A board at a raised tier: the numbers the player reads are the exact products.
TEST(ChallengeGame, BlocksAtARaisedTierReadTheExactProduct) {
    // The last digits 5 and 7 are the base hits that difficulty_adjust and the tier multiply.
    Pack pack({{.difficulty_adjust = 2, .level = "15,17,0,0,0,0,0\n"},
               {.difficulty_adjust = 4, .level = "15,0,0,0,0,0,0\n"}});
    struct Case {
        int challenge, tier;
        // -1 means that the level has no second block; the loop below stops there.
        int hits[2];
    };
    // The factor is difficulty_adjust times 1, 1.15 or 1.3 for tiers 0, 1 and 2, and tier 3 keeps
    // 1.3 (4 x 1.3 = 5.2). Fractions are dropped, so 11.5 gives 11. The whole products matter
    // most: a factor slightly under 4.6 would turn 23 into 22.
    const Case cases[] = {{0, 0, {10, 14}},   // 5 x 2, 7 x 2
                          {0, 1, {11, 16}},   // 5 x 2.3 = 11.5, 7 x 2.3 = 16.1
                          {0, 2, {13, 18}},   // 5 x 2.6 = 13, 7 x 2.6 = 18.2
                          {1, 1, {23, -1}},   // 5 x 4.6 = 23
                          {1, 3, {26, -1}}};  // 5 x 5.2 = 26
    for (const Case& c : cases) {
        // The tier comes from the profile key "challenge" plus the index, so each case needs a
        // session with its own starting profile.
        Session s({{"challenge" + std::to_string(c.challenge), c.tier}}, pack.dir());
        auto g = s.open_game(c.challenge);
        for (int i = 0; i < 2 && c.hits[i] >= 0; ++i) {
            ASSERT_GT(g->board().blocks().size(), size_t(i));
            EXPECT_EQ(g->board().blocks()[i].hits, c.hits[i]) << c.challenge << " tier " << c.tier;
            EXPECT_EQ(*g->board().blocks()[i].label->text(), std::to_string(c.hits[i]))
                << c.challenge << " tier " << c.tier;
        }
    }
}

// Tier and reward bookkeeping of a win at tiers 0 ... 3.
TEST(ChallengeGame, TierAndRewardBookkeeping) {
    Pack pack({{.reward = 25, .level = "11,0,0,0,0,0,0\n"}});
    // paid is the number of stars added by the win, next the tier stored after it.
    struct Case {
        int tier, paid, next;
        const char* line;
        bool tick;
    };
    // The reward is multiplied by 1, 1.5 and 2 and rounded down: 25, 37 (from 37.5) and 50. At
    // tier 3 nothing is left to earn: no stars, no higher tier, and the tick takes the place of
    // the reward.
    const Case cases[] = {{0, 25, 1, "", false},
                          {1, 37, 2, "Expert", false},
                          {2, 50, 3, "Grandmaster", false},
                          {3, 0, 3, "", true}};
    for (const Case& c : cases) {
        Session s({{"challenge0", c.tier}, {"star", 100}, {"track_challenge", 4}}, pack.dir());
        auto g = s.open_game(0);
        s.tap({s.center.x, s.center.y});
        break_record(*g, 0);
        ASSERT_TRUE(g->over());
        // The stars are paid about a second after the win, so the profile is read only after that.
        s.seconds(1.2f);
        EXPECT_EQ(s.profile("challenge0"), c.next) << c.tier;
        EXPECT_EQ(s.profile("star"), 100 + c.paid) << c.tier;
        // The count of completed challenges grows only when the tier does. The score is submitted
        // in either case, with the count after the win.
        EXPECT_EQ(s.profile("track_challenge"), c.tier < 3 ? 5 : 4) << c.tier;
        EXPECT_EQ(*g->result().tier_label()->text(), c.line) << c.tier;
        EXPECT_EQ(g->result().tick()->opacity(), c.tick ? 255 : 0) << c.tier;
        EXPECT_EQ(g->result().reward_label()->opacity(), c.tick ? 0 : 255) << c.tier;
        EXPECT_EQ(*g->hud().star_label()->text(), std::to_string(100 + c.paid)) << c.tier;
        ASSERT_EQ(s.submissions.size(), 1u);
        EXPECT_EQ(s.submissions[0].first, "TopChallenges");
        EXPECT_EQ(s.submissions[0].second, c.tier < 3 ? 5 : 4);
    }
}

// Stars a video paid during the game are kept by the win's reward.
TEST(ChallengeGame, TheRewardAddsToStarsPaidDuringTheGame) {
    Pack pack({{.reward = 25, .level = "11,0,0,0,0,0,0\n"}});
    Session s({{"star", 100}}, pack.dir());
    auto g = s.open_game(0);
    s.tap({s.center.x, s.center.y});
    s.engine.store().setInt("star", 120);  // a star video completed meanwhile
    break_record(*g, 0);
    ASSERT_TRUE(g->over());
    s.seconds(1.2f);
    // 120 + 25. Adding the reward to the 100 read when the game opened would give 125 and lose the
    // video's stars.
    EXPECT_EQ(s.profile("star"), 145);
}

TEST(ChallengeGame, TrackBlockAfterALossButNotAfterTheBackButton) {
    // Strong blocks, so that the balls falling at the start break none of them.
    Pack pack({{.difficulty_adjust = 100, .y_adjust = 10, .level = "19,19,19,0,0,0,0\n"},
               {.level = "11,11,11,0,0,0,0\n"}});
    Session s({{"track_block", 10}, {"track_challenge", 3}}, pack.dir());
    auto lost = s.open_game(0);
    s.tap({s.center.x, s.center.y});
    // Each of these blocks takes 9 x 100 = 900 hits, which break_record delivers as direct
    // contacts without running a frame.
    break_record(*lost, 0);
    break_record(*lost, 1);
    s.seconds(0.6f);
    ASSERT_TRUE(lost->over());
    // The two blocks broken before the loss are added to the 10 already stored.
    EXPECT_EQ(s.profile("track_block"), 12);
    ASSERT_EQ(s.submissions.size(), 1u);
    // A loss submits too, with the count of completed challenges unchanged.
    EXPECT_EQ(s.submissions[0], (std::pair<std::string, long>{"TopChallenges", 3}));
    EXPECT_EQ(*lost->result().button_label()->text(),
              LanguageManager::getInstance(lost->engine())->getStringForKey("lb_again"));
    // Leaves the second game as the only one in the scene for the taps that follow.
    lost->removeFromParent();

    auto left = s.open_game(1);
    s.tap({s.center.x, s.center.y});
    break_record(*left, 0);
    // Gives the back button time to become active once play has started; before that the same spot
    // only aims.
    s.seconds(0.3f);
    s.tap({s.center.x + 78, s.center.y + 145});  // back
    EXPECT_EQ(left->parent(), nullptr);
    EXPECT_TRUE(s.find<ChallengeLayer>());
    // The block broken in this game is not added, and no score is submitted: leaving by the button
    // is not a result.
    EXPECT_EQ(s.profile("track_block"), 12);
    EXPECT_EQ(s.submissions.size(), 1u);
}

TEST(ChallengeGame, BackButtonInactiveBeforePlay) {
    Pack pack({{.level = kTwoSquares}});
    Session s({}, pack.dir());
    auto g = s.open_game(0);
    // The same spot that leaves a running game in the test above. Here it has to start play and
    // keep the layer in the scene.
    s.tap({s.center.x + 78, s.center.y + 145});  // transparent: an aiming touch
    EXPECT_EQ(g->parent(), s.scene.get());
    EXPECT_TRUE(g->started());
}

TEST(ChallengeGame, ResultPanelRetriesOrLeaves) {
    Pack pack({{.y_adjust = 10, .level = kTwoSquares}, {.level = "11,0,0,0,0,0,0\n"}});
    Session s({}, pack.dir());
    auto lost = s.open_game(0);
    s.tap({s.center.x, s.center.y});
    s.seconds(0.6f);
    ASSERT_TRUE(lost->over());
    s.seconds(0.5f);
    s.tap({s.center.x, s.center.y - 58});  // too early: taken and ignored
    EXPECT_EQ(lost->parent(), s.scene.get());
    // With the 0.5 s before the early tap this makes 1.7 s on the panel, enough for the same spot
    // to be accepted.
    s.seconds(1.2f);
    s.tap({s.center.x, s.center.y - 58});
    EXPECT_EQ(lost->parent(), nullptr);
    // The lost layer has no parent any more, so the search can only find its replacement, which
    // must carry the same tag and challenge index.
    auto retry = s.find<ChaGameLayer>();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->tag(), 10002);
    EXPECT_EQ(retry->setup().challenge_number, 0);

    s.seconds(0.5f);
    s.tap({s.center.x, s.center.y});
    s.seconds(0.6f);
    ASSERT_TRUE(retry->over());
    s.seconds(1.6f);
    // Above the centre, away from the button at 58 below it: after a loss this leads to the
    // selection instead of a retry.
    s.tap({s.center.x, s.center.y + 50});  // elsewhere
    EXPECT_FALSE(s.find<ChaGameLayer>());
    EXPECT_TRUE(s.find<ChallengeLayer>());

    // After a win every touch goes back to the selection, the button area too.
    s.find<ChallengeLayer>()->removeFromParent();
    auto won = s.open_game(1);
    s.tap({s.center.x, s.center.y});
    break_record(*won, 0);
    EXPECT_EQ(*won->result().button_label()->text(), "BACK");
    s.seconds(1.6f);
    s.tap({s.center.x, s.center.y - 58});
    EXPECT_FALSE(s.find<ChaGameLayer>());
    EXPECT_TRUE(s.find<ChallengeLayer>());
}

TEST(ChallengeGame, LeavingRightAfterAWinKeepsTheReward) {
    Pack pack({{.reward = 30, .level = "11,0,0,0,0,0,0\n"}});
    Session s({{"star", 5}}, pack.dir());
    auto g = s.open_game(0);
    s.tap({s.center.x, s.center.y});
    s.seconds(0.3f);
    break_record(*g, 0);
    // Well short of the second after which the reward is normally paid.
    s.seconds(0.2f);
    s.tap({s.center.x + 78, s.center.y + 145});  // back, before the payment's second
    EXPECT_EQ(g->parent(), nullptr);
    // Leaving has to settle the outstanding payment at once: 5 + 30 = 35, read without running the
    // clock any further.
    EXPECT_EQ(s.profile("star"), 35);
    EXPECT_EQ(s.profile("challenge0"), 1);
}

// The loss line lies 88 below the centre: the lowest live block one above it plays on, one
// below it loses.
TEST(ChallengeGame, ABlockLosesOnlyBelowTheLossLine) {
    Pack pack({{.level = kTwoSquares}});
    Session s({}, pack.dir());
    struct Case {
        float below;  // how far under the centre the lowest blocks stand
        bool lost;
    };
    // One unit on either side of the line at 88, so a shift of the line by more than a unit fails
    // one of the cases.
    for (Case c : {Case{87, false}, Case{89, true}}) {
        SCOPED_TRACE(c.below);
        auto g = s.open_game(0);
        s.tap({s.center.x, s.center.y});
        ASSERT_FALSE(g->over());
        // Stops whatever would move the rows, so that the blocks stay where they are put.
        g->board().container()->stopAllActions();
        // Every block is moved, because a single one left elsewhere could decide the result. The
        // target is a scene position, so it is converted into the space of the sprite's parent
        // first.
        for (auto& b : g->board().blocks()) {
            eng::Vec2 at =
                b.sprite->parent()->convertToNodeSpace({s.center.x, s.center.y - c.below});
            b.sprite->setPosition(at);
        }
        // Confirms the conversion before the rule is judged.
        ASSERT_NEAR(g->board().blocks()[0].sprite->worldPosition().y, s.center.y - c.below, 1e-3);
        // Called directly with no time passed, so no frame can move a block or a ball between the
        // placement and the check.
        g->check_death(0);
        EXPECT_EQ(g->over(), c.lost);
        g->removeFromParent();
    }
}
