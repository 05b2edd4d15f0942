// Whole attempts on the shipped challenges through the real screens, and pictures of the
// screens for looking at. VARNELLO_SHOT_DIR chooses the folder of the pictures (default:
// the test temp dir).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fixture.h"
#include "platform/render.h"
#include "shell/app.h"
#include "shell/language_manager.h"

using challenge_test::Session;

namespace {

std::string shot_path(const std::string& name) {
    const char* dir = std::getenv("VARNELLO_SHOT_DIR");
    return (dir ? std::string(dir) + "/" : ::testing::TempDir()) + name;
}

bool shoot(Session& s, const std::string& name) {
    s.engine.drawScene();
    return s.engine.renderContext()->savePng(shot_path(name));
}

// From the selection screen: tap tile k (scrolled to the top), then play.
std::shared_ptr<ChaGameLayer> play_from_selection(Session& s, int k) {
    auto l = s.open_selection();
    s.seconds(0.6f);
    s.tap(l->list_inner->convertToWorldSpace(l->challenges[k].button->position()));
    s.seconds(0.3f);
    s.tap({s.center.x, s.center.y - 58});
    return s.find<ChaGameLayer>();
}

}  // namespace

// Challenge 2 (number 2 on screen) breaks 15 blocks: aim up and let the ball cycle play.
TEST(ChallengePlay, WinsABreakCounterChallenge) {
    Session s({{"star", 7}});
    auto g = play_from_selection(s, 1);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->setup().type, 5);
    s.engine.touch().touchBegan({s.center.x, s.center.y});
    s.frames(1);
    // Sweep the aim now and then so the balls reach every column.
    for (int t = 0; t < 120 && !g->over(); ++t) {
        float x = s.center.x + ((t % 4) - 1.5f) * 30;
        s.engine.touch().touchMoved({x, s.center.y + 40});
        s.seconds(1);
    }
    s.engine.touch().touchEnded({s.center.x, s.center.y});
    ASSERT_TRUE(g->over());
    EXPECT_EQ(g->result().retry_area()->opacity(), 1);  // won
    EXPECT_GE(g->goal().progress(), 15);
    EXPECT_EQ(*g->hud().status_label()->text(), std::to_string(g->goal().progress()));
    s.seconds(1.2f);
    EXPECT_EQ(s.profile("challenge1"), 1);
    EXPECT_EQ(s.profile("star"), 7 + 10);
    EXPECT_EQ(s.profile("track_challenge"), 1);
    ASSERT_FALSE(s.submissions.empty());
    EXPECT_EQ(s.submissions.back(), (std::pair<std::string, long>{"TopChallenges", 1}));
}

// Challenge 4 gives 50 seconds; left alone it is lost by its countdown.
TEST(ChallengePlay, LosesACountdownChallenge) {
    Session s;
    auto g = play_from_selection(s, 3);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->setup().type, 4);
    s.seconds(49);
    EXPECT_FALSE(g->over());
    s.seconds(1.2f);
    ASSERT_TRUE(g->over());
    EXPECT_EQ(*g->hud().status_label()->text(), "0.00s");
    EXPECT_EQ(g->result().retry_area()->opacity(), 255);
    EXPECT_EQ(s.profile("challenge3"), 0);
    EXPECT_EQ(s.submissions.back().first, "TopChallenges");
}

TEST(ChallengePlay, EveryShippedChallengeBuilds) {
    Session s;
    for (int k = 0; k < 48; ++k) {
        auto g = s.open_game(k);
        ASSERT_TRUE(g) << k;
        EXPECT_FALSE(g->board().blocks().empty()) << k;
        EXPECT_GE(g->setup().type, 1);
        EXPECT_LE(g->setup().type, 6);
        if (g->setup().type <= 4) {
            EXPECT_GT(g->goal().progress(), 0) << k;
        }
        s.seconds(0.1f);
        g->removeFromParent();
    }
}

TEST(ChallengePlay, Screenshots) {
    Session s({{"challenge0", 3}, {"challenge1", 2}, {"challenge2", 1}, {"star", 120}});
    s.engine.setRenderContext(eng::RenderContext::createHeadless(540, 960));
    auto l = s.open_selection();
    s.seconds(0.6f);
    EXPECT_TRUE(shoot(s, "challenge_selection.png"));
    s.tap(l->list_inner->convertToWorldSpace(l->challenges[1].button->position()));
    s.seconds(0.4f);
    EXPECT_TRUE(shoot(s, "challenge_detail.png"));
    s.tap({s.center.x, s.center.y - 58});
    auto g = s.find<ChaGameLayer>();
    ASSERT_TRUE(g);
    s.seconds(1.1f);
    EXPECT_TRUE(shoot(s, "challenge_ready.png"));
    s.engine.touch().touchBegan({s.center.x, s.center.y});
    s.frames(1);
    s.engine.touch().touchMoved({s.center.x + 30, s.center.y + 40});
    s.seconds(4);
    EXPECT_TRUE(shoot(s, "challenge_running.png"));
    s.engine.touch().touchEnded({s.center.x, s.center.y});
    shell::enterBackground(s.engine);
    shell::enterForeground(s.engine);
    s.seconds(0.5f);
    EXPECT_TRUE(shoot(s, "challenge_paused.png"));
    s.tap({s.center.x, s.center.y});
    ASSERT_EQ(g->run_state(), ChallengeState::Playing);
    g->end_game_for_test(1);
    s.seconds(1.7f);
    EXPECT_TRUE(shoot(s, "challenge_won.png"));
    g->removeFromParent();

    Session lost({{"mixpanel_cohort", 21}, {"selected_theme", 2}});
    lost.engine.setRenderContext(eng::RenderContext::createHeadless(540, 960));
    auto g2 = lost.open_game(12);
    lost.tap({lost.center.x, lost.center.y});
    lost.seconds(2);
    g2->end_game_for_test(false);
    lost.seconds(1.7f);
    EXPECT_TRUE(shoot(lost, "challenge_lost.png"));
    g2->removeFromParent();

    // A countdown challenge before the first touch: the balance beside the clock.
    for (int k = 0; k < 60; ++k) {
        auto timed = lost.open_game(k);
        if (timed->setup().type == 4) {
            lost.seconds(1.1f);
            EXPECT_TRUE(shoot(lost, "challenge_timed_ready.png"));
            break;
        }
        timed->removeFromParent();
    }
}
