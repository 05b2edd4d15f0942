// The challenge screens as their readers (the built-in players, the dump) see them: each
// query against the layer's own records, and its controls as the game's state moves on.
#include <gtest/gtest.h>

#include "challenge/cha_game_query.h"
#include "challenge/challenge_query.h"
#include "fixture.h"
#include "play/play_rules.h"

using namespace challenge_test;

namespace {

// 0: two blocks to break (type 1); 1: strong blocks that sink at once.
const std::vector<Entry>& entries() {
    // By block_strength, a 19 with an adjustment of 100 takes 9 x 100 = 900 hits before any tier
    // factor, so the balls cannot clear the second board before it sinks.
    static const std::vector<Entry> e = {
        {.reward = 20, .level = "11,0,0,0,0,0,12\n"},
        {.difficulty_adjust = 100, .y_adjust = 10, .level = "19,19,19,0,0,0,0\n"},
    };
    return e;
}

// The live records of the board, as a ball sees them.
size_t live_blocks(const ChaGameLayer& g) {
    // A broken block keeps its record and is marked gone, so the length of the list is not the
    // number of blocks left. Counting from the records gives the query something independent to be
    // compared with.
    size_t n = 0;
    for (const auto& b : g.board().blocks()) n += b.kind != play::kKindGone && b.sprite ? 1 : 0;
    return n;
}

TEST(ChallengeGameQuery, ReadsTheBoardTheShotsAndTheResultControls) {
    Pack pack{entries()};
    Session s{{{"star", 100}}, pack.dir()};
    auto g = s.open_game(0);
    const ChaGameQuery* q = query::find<ChaGameQuery>(*s.scene);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(&q->screen_node(), g.get());
    EXPECT_EQ(q->challenge_number(), 0);
    EXPECT_EQ(q->type(), 1);
    EXPECT_FALSE(q->started());
    EXPECT_FALSE(q->over());
    // An unknown name is answered with a control that is not live, so a reader can ask without
    // knowing which controls a screen has.
    EXPECT_FALSE(q->control("nothing such").live);

    // This copy from before the first break is the baseline for the count further down.
    const std::vector<ChaGameQuery::Block> blocks = q->blocks();
    ASSERT_EQ(blocks.size(), live_blocks(*g));
    ASSERT_FALSE(blocks.empty());
    const auto& first = g->board().blocks().front();
    // The sprite's position goes through world space into the layer's own space, the one in which
    // the query reports its blocks.
    EXPECT_EQ(blocks.front().at, g->convertToNodeSpace(first.sprite->worldPosition()));
    EXPECT_EQ(blocks.front().hits, first.hits);
    ASSERT_TRUE(q->ball_radius());
    EXPECT_GT(*q->ball_radius(), 0);

    // A shot is the one the cannon fires along that angle, to the last bit.
    for (float angle : {-60.f, 0.f, 17.5f}) {
        // The expected shot is built with the play functions themselves, which is why exact
        // equality can be asked for, even at an uneven angle such as 17.5.
        play::FiringPair fp = play::firing_pair(angle, ChaGameLayer::kSpeedFactor);
        ChaGameQuery::Shot shot = q->shot(angle);
        EXPECT_EQ(shot.from, play::muzzle_point(g->setup().launch_point, fp)) << angle;
        EXPECT_EQ(shot.velocity, play::launch_impulse(fp)) << angle;
    }

    s.tap({s.center.x, s.center.y});
    EXPECT_TRUE(q->started());
    break_record(*g, 0);
    EXPECT_EQ(q->blocks().size(), live_blocks(*g));
    EXPECT_EQ(q->blocks().size(), blocks.size() - 1);
    // The second of two blocks meets the goal of a type 1 challenge, so this break decides the
    // game.
    break_record(*g, 1);
    EXPECT_TRUE(q->over());
    EXPECT_TRUE(q->blocks().empty());
    EXPECT_FALSE(q->control("close").live) << "the result panel is still coming in";
    s.seconds(1.6f);
    EXPECT_TRUE(q->control("close").live);
    EXPECT_FALSE(q->control("retry").live) << "a won game has no retry";
}

TEST(ChallengeGameQuery, ALostGameOffersItsRetryWhereATapTakesIt) {
    Pack pack{entries()};
    Session s{{{"star", 100}}, pack.dir()};
    auto g = s.open_game(1);
    const ChaGameQuery* q = query::find<ChaGameQuery>(*s.scene);
    ASSERT_NE(q, nullptr);
    s.tap({s.center.x, s.center.y});
    s.seconds(0.6f);
    ASSERT_EQ(q->run_state(), ChallengeState::Lost);
    s.seconds(1.6f);
    const query::Control retry = q->control("retry");
    ASSERT_TRUE(retry.live);
    // Tapping the reported position proves that the control lies where the touch code looks for
    // it.
    s.tap(retry.world);
    auto again = s.find<ChaGameLayer>();
    // The test still holds the old layer, so its address cannot be reused and a different pointer
    // really means a new game.
    ASSERT_TRUE(again && again != g);
    // The query is looked up again because q still belongs to the lost game.
    EXPECT_EQ(query::find<ChaGameQuery>(*s.scene)->challenge_number(), 1);
}

TEST(ChallengeSelectionQuery, ReadsTheListAndOpensAGameThroughItsControls) {
    Pack pack{entries()};
    Session s{{{"star", 100}}, pack.dir()};
    auto sel = s.open_selection();
    s.seconds(1);
    const ChallengeQuery* q = query::find<ChallengeQuery>(*s.scene);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(&q->screen_node(), sel.get());
    ASSERT_EQ(q->challenge_count(), 2);
    EXPECT_FALSE(q->locked(0));
    // -1 stands for no selection, since 0 is a valid challenge.
    EXPECT_EQ(q->selected(), -1);
    EXPECT_FALSE(q->panel_open());
    EXPECT_FALSE(q->control("play").live) << "no panel, nothing to play";
    EXPECT_TRUE(q->control("close").live);
    ASSERT_TRUE(q->tile(1));
    EXPECT_EQ(*q->tile(1), sel->challenges[1].button->worldPosition());

    // The order matters: play only becomes live once a tapped tile has opened its panel.
    s.tap(*q->tile(1));
    s.seconds(1);
    EXPECT_EQ(q->selected(), 1);
    EXPECT_TRUE(q->panel_open());
    const query::Control play = q->control("play");
    ASSERT_TRUE(play.live);
    s.tap(play.world);
    s.seconds(0.5f);
    const ChaGameQuery* game = query::find<ChaGameQuery>(*s.scene);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->challenge_number(), 1);
}

}  // namespace
