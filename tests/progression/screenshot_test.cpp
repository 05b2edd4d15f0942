// Renders every screen of this folder headless to PNG, for looking at. The pictures go to
// $VARNELLO_SHOT_DIR when it is set, else to the test's temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "harness.h"
#include "platform/render.h"
#include "progression/alert_layer.h"
#include "progression/daily_layer.h"
#include "progression/store_layer.h"
#include "progression/upgrade_layer.h"

using testing_progression::Harness;
using testing_progression::HarnessOptions;

namespace {

// Creates the folder when it is missing, so the environment variable may name a path that doesn't
// exist yet.
std::string shotPath(const std::string& name) {
    const char* dir = std::getenv("VARNELLO_SHOT_DIR");
    std::filesystem::path base = dir ? dir : ::testing::TempDir();
    std::filesystem::create_directories(base);
    return (base / (name + ".png")).string();
}

// The ASSERT inside returns from this helper alone; the calling test goes on to its next picture.
void shoot(Harness& h, const std::string& name) {
    h.engine().director().setFrameSize(360, 640);
    h.engine().director().setDesignResolution(480, 320, eng::ResolutionPolicy::NoBorder);
    // The context is made once per engine and reused when the same harness is shot again.
    if (!h.engine().renderContext())
        h.engine().setRenderContext(eng::RenderContext::createHeadless(360, 640));
    h.engine().drawScene();
    std::string path = shotPath(name);
    ASSERT_TRUE(h.engine().renderContext()->savePng(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
}

TEST(Screenshots, CustomizeListsAndHintPanel) {
    Harness h;
    h.freshProfile();
    // 600 stars and 1500 blocks leave goals partly filled: 600 of 1000 for ball 2, 1500 of 2000
    // for ball 3.
    h.set({{"star", 600}, {"ball1.png", 1}, {"track_block", 1500}});
    auto store = StoreLayer::create(h.engine());
    h.show(store, 800);
    h.run(1.0f);
    shoot(h, "store_balls");
    h.tapNode(*store->tabLabel(StoreLayer::Kind::Themes));
    h.run(1.0f);
    shoot(h, "store_themes");
    // Theme 4 costs 800 stars, more than the 600 held, so picking it opens the hint panel.
    store->select_theme(4);
    h.run(1.0f);
    shoot(h, "store_hint_theme");
}

TEST(Screenshots, UpgradeFullScreenAndOverlay) {
    Harness h;
    h.freshProfile();
    h.set({{"star", 75}});
    h.show(UpgradeLayer::create(h.engine(), 0), 800);
    h.run(0.5f);
    shoot(h, "upgrade_home");

    // A second harness, so the overlay is not drawn over the full screen shot before.
    Harness o;
    o.freshProfile();
    // Speed 10 is the cap, so this picture includes the "max" price.
    o.set({{"star", 75}, {"speed", 10}});
    o.show(UpgradeLayer::create(o.engine(), 35), 800);
    o.run(0.5f);
    shoot(o, "upgrade_overlay_35");
}

TEST(Screenshots, DailyCalendarAndRatingPrompt) {
    HarnessOptions opt;
    // 66615 s is 18 h 30 min 15 s, so the calendar is shot at 18:30:15 Tokyo time.
    opt.clock = testing_progression::kTokyoMidnight + 66615;
    Harness h(opt);
    // 20819 is the count of days from 1970 to 1 January 2027, the harness's day. Two less with two
    // days collected puts the run on its third day, still to be claimed.
    h.set({{"daily_run_start_day", 20819 - 2}, {"daily_days_collected", 2}});  // from 30 Dec 2026
    h.show(DailyLayer::create(h.engine()), 800);
    h.run(0.5f);
    shoot(h, "daily_open");

    Harness a;
    a.show(AlertLayer::create(a.engine(), 2), 900);
    a.run(0.2f);
    shoot(a, "alert_like");
}

}  // namespace
