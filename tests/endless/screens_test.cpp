// Draws the endless game's screens headless and writes them as PNG files, for looking at
// next to the layout. VARNELLO_SHOT_DIR chooses the folder (default: the test temp dir).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game_fixture.h"
#include "platform/render.h"
#include "platform/sprite.h"

using endless_test::Game;

namespace {

// Drives the game to chosen moments and saves a picture of each. The tests check only that the
// files were written; judging the pictures is left to a person. Each test installs a headless
// render context before its first shot, and the waits are chosen so that fades and flights are at
// the wanted stage.
std::string shot_path(const std::string& name) {
    const char* dir = std::getenv("VARNELLO_SHOT_DIR");
    return (dir ? std::string(dir) + "/" : ::testing::TempDir()) + name;
}

bool shoot(Game& g, const std::string& name) {
    // Draws the current state first, so the saved picture matches the last frame run. The render
    // context is dereferenced, so it must be set beforehand.
    g.engine.drawScene();
    return g.engine.renderContext()->savePng(shot_path(name));
}

}  // namespace

TEST(Screens, HomeRunningContinueAndGameOver) {
    // The ready video is what makes the death below lead to the continue offer; without it the run
    // would end at once.
    Game g({{"android_video_ready", 1}, {"best", 1234}, {"star", 56}}, 2024);
    g.engine.setRenderContext(eng::RenderContext::createHeadless(540, 960));
    ASSERT_NE(g.engine.renderContext(), nullptr);
    g.seconds(1.2f);
    EXPECT_TRUE(shoot(g, "endless_home.png"));

    auto& l = *g.layer;
    eng::Vec2 c = l.setup().center;
    g.engine.touch().touchBegan({c.x, c.y - 60});
    g.frames(1);
    g.engine.touch().touchMoved({c.x + 30, c.y - 50});
    g.frames(1);
    // The finger stays down during these six seconds and is lifted only after the shot, so the
    // picture shows the game while aiming.
    g.seconds(6);
    EXPECT_TRUE(shoot(g, "endless_running.png"));
    g.engine.touch().touchEnded({c.x + 30, c.y - 50});

    l.board().container()->stopAllActions();
    // Puts the oldest block's centre 95 below the middle, past the 88.5 where its lower edge just
    // touches the line, so the direct check finds a death.
    l.board().container()->setPosition(c.x, c.y - 95 - l.board().blocks()[0].y);
    l.check_death(0);
    g.seconds(1.7f);
    EXPECT_TRUE(shoot(g, "endless_continue.png"));

    g.tap({c.x, c.y - 130});  // decline
    // Short enough to catch the result before the run hands over to the next screen, about a
    // second after it ends.
    g.seconds(0.8f);
    EXPECT_TRUE(shoot(g, "endless_game_over.png"));
}

TEST(Screens, UnlockPanels) {
    Game g({{"played_time", 3}, {"consecutive_login", 3}});
    g.engine.setRenderContext(eng::RenderContext::createHeadless(540, 960));
    g.seconds(1.2f);
    EXPECT_TRUE(shoot(g, "endless_unlock_ball.png"));
    g.tap(g.c());
    g.seconds(0.6f);
    g.tap(g.c());  // the login ball
    g.seconds(1.2f);
    EXPECT_TRUE(shoot(g, "endless_unlock_theme.png"));
}

TEST(Screens, PowerUpAndStarFlights) {
    Game g({{"star", 12}}, 99);
    g.engine.setRenderContext(eng::RenderContext::createHeadless(540, 960));
    auto& l = *g.layer;
    g.seconds(1.2f);
    l.start_game();
    g.seconds(2);
    for (int kind : {2, 1}) {
        auto disc = eng::Sprite::createWithFrame(g.engine, "circle.png");
        disc->setTag(10 + kind);
        l.board().container()->addChild(disc, 110);
        // Null bodies are enough here: the disc is known by its tag, 12 for the first pass and 11
        // for the second.
        eng::PhysicsContact c{l.board().balls()[0].sprite.get(), disc.get(), nullptr, nullptr};
        l.on_contact_begin(c);
    }
    g.seconds(0.6f);
    EXPECT_TRUE(shoot(g, "endless_powerup.png"));

    // The flight's starting point is given in world space, so the layer's coordinates are
    // converted first.
    l.award_stars(l.convertToWorldSpace({l.setup().center.x + 40, l.setup().center.y + 40}), 3);
    l.award_stars(l.convertToWorldSpace({l.setup().center.x - 50, l.setup().center.y}), 2);
    g.seconds(0.5f);
    EXPECT_TRUE(shoot(g, "endless_star_flights.png"));
}

TEST(Screens, ThemeBackgrounds) {
    for (int theme = 2; theme <= 6; ++theme) {
        // A fresh game for each theme, which also serves as the seed. The theme is marked unlocked
        // as well as selected.
        Game g({{"selected_theme", theme}, {"unlockedtheme" + std::to_string(theme), 1}}, theme);
        g.engine.setRenderContext(eng::RenderContext::createHeadless(540, 960));
        g.seconds(theme == 6 ? 1.1f : 6);
        // File numbers are one lower than the theme: themes 2 to 6 become theme1 to theme5.
        EXPECT_TRUE(shoot(g, "endless_theme" + std::to_string(theme - 1) + ".png"));
    }
}
