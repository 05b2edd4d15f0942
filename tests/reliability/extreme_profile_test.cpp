// Profile values a long-lived player can really reach: upgrade levels in the thousands, 60
// balls, a star balance at the 32-bit limit. The game must stay defined (the sanitizer
// pass runs these under UBSan), keep block numbers positive and never wrap a balance.
#include <gtest/gtest.h>

#include <climits>

#include "endless/game_fixture.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"

namespace {

using endless_test::Game;

struct Levels {
    int power, balls, speed;
};

class ExtremeLevels : public ::testing::TestWithParam<Levels> {};

// With "power" beyond about 1640 the strength formula goes negative; the game keeps a floor
// of 1 so rows, bosses and their numbers stay positive, and a run plays on.
TEST_P(ExtremeLevels, RunPlaysWithPositiveBlockNumbers) {
    const Levels lv = GetParam();
    Game g({{"power", lv.power}, {"balls", lv.balls}, {"speed", lv.speed}});
    EXPECT_GE(g.layer->setup().base_strength, 1.0f);
    g.layer->start_game();
    g.seconds(120);  // rows keep coming while the difficulty climbs from its floor
    auto layer = g.current();
    ASSERT_TRUE(layer);
    EXPECT_GT(layer->board().row_counter(), 8);
    for (const auto& b : layer->board().blocks()) {
        if (b.kind != 0 && b.kind != 5) {
            EXPECT_GE(b.hits, 1) << "row " << b.row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Profile, ExtremeLevels,
                         ::testing::Values(Levels{1000, 4, 1}, Levels{1640, 4, 1},
                                           Levels{1700, 60, 1}, Levels{2000, 4, 1},
                                           Levels{5000, 60, 100}, Levels{1, 60, 1}),
                         [](const auto& info) {
                             return "power" + std::to_string(info.param.power) + "_balls" +
                                    std::to_string(info.param.balls) + "_speed" +
                                    std::to_string(info.param.speed);
                         });

// A balance at the limit stays at the limit: further stars are not counted, and the
// balance never wraps to a negative number the player could not spend.
TEST(ExtremeStars, StarsPickedUpAtTheLimitSaturate) {
    Game g({{"star", INT_MAX - 1}});
    for (int i = 0; i < 3; ++i) g.layer->hud_for_test().add_star();
    EXPECT_EQ(g.profile("star"), INT_MAX);
    EXPECT_EQ(g.layer->hud().star_count(), INT_MAX);
}

TEST(ExtremeStars, StarVideoAtTheLimitSaturates) {
    eng::SettingsStore store("");
    store.setInt("star", INT_MAX - 5);
    store.setInt("video_continue", 100);
    store.setInt("video_continue_star", 20);
    rewarded::applyCompletion(store, 1798761600);
    EXPECT_EQ(store.getInt("star"), INT_MAX);
    EXPECT_EQ(store.getInt("video_continue"), 0);
    EXPECT_EQ(store.getInt("video_continue_star"), 0);
}

}  // namespace
