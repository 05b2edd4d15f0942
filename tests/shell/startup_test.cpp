// Start-up rules: the view for each kind of frame, the profile defaults and the daily
// launch count.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <climits>

#include "fixture.h"
#include "shell/profile_keys.h"

namespace {

// One frame size with the view expected for it. The visible origin is not stored here because the
// test derives it from the design and visible widths.
struct FrameCase {
    float w, h;
    float designW, designH;
    float visibleW, visibleH;
    float contentScale;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// FrameCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << c.w << "x" << c.h;
}

class FrameSizes : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameSizes, DesignAreaVisibleAreaAndContentScale) {
    const FrameCase& c = GetParam();
    eng::Director d;
    // The frame size has to be set first, since configureView derives the view from it.
    d.setFrameSize(c.w, c.h);
    shell::configureView(d);
    EXPECT_NEAR(d.designSize().width, c.designW, 0.01);
    EXPECT_NEAR(d.designSize().height, c.designH, 0.01);
    EXPECT_NEAR(d.visibleSize().width, c.visibleW, 0.01);
    EXPECT_NEAR(d.visibleSize().height, c.visibleH, 0.01);
    // The visible area is centred across the design area and starts at its bottom edge. For
    // 1080x1920 the height gives 1920 / 320 = 6 pixels per unit, so 1080 / 6 = 180 units are
    // visible and x starts at (480 - 180) / 2 = 150.
    EXPECT_NEAR(d.visibleOrigin().x, (c.designW - c.visibleW) / 2, 0.01);
    EXPECT_NEAR(d.visibleOrigin().y, 0, 0.01);
    EXPECT_NEAR(d.contentScaleFactor(), c.contentScale, 0.0001);
    EXPECT_DOUBLE_EQ(d.animationInterval(), 1.0 / 60);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, FrameSizes,
    ::testing::Values(
        // r = 0.5625 exactly: no stretch, large resources.
        FrameCase{1080, 1920, 480, 320, 180, 320, 2048.0f / 480},
        // A tall phone: f = 0.5625 / (1080 / 2340) = 1.21875, 180 x 390 visible.
        FrameCase{1080, 2340, 585, 390, 180, 390, 2048.0f / 480},
        // 720 is not above 768 but above 320: medium resources. r = 0.5556 < 0.5622.
        FrameCase{400, 720, 486, 324, 180, 324, 1024.0f / 480},
        // A small landscape-ish frame: the small resources, no stretch.
        FrameCase{320, 320, 480, 320, 320, 320, 1}));

TEST(Startup, AspectFactorThresholdIsStrict) {
    // A ratio of exactly 0.5622 is not stretched. Just below it the factor steps to 0.5625 /
    // 0.5621, about 1.0007, rather than growing smoothly from 1.
    EXPECT_DOUBLE_EQ(shell::aspectFactor(5622, 10000), 1.0);
    EXPECT_GT(shell::aspectFactor(5621, 10000), 1.0);
}

// --- profile defaults -------------------------------------------------------------------

TEST(ProfileDefaults, OnlyUnsetValuesAreReplacedAndOldThemeKeysMigrate) {
    eng::SettingsStore store("");
    // A stored -1 counts as set, so it must survive the defaults just as the 7 does.
    store.setInt("sound", -1);
    store.setInt("vibe", -1);
    store.setInt("balls", 7);
    store.setInt("theme3.png", 1);
    store.setInt("theme5.png", 2);  // only 1 meant owned in the older form
    // These two are the exception: they go back to 0 even though the profile holds values for
    // them.
    store.setInt("video_continue", 202);
    store.setInt("android_video_ready", 1);
    shell::writeProfileDefaults(store);
    EXPECT_EQ(store.getInt("sound"), -1);
    EXPECT_EQ(store.getInt("vibe"), -1);
    EXPECT_EQ(store.getInt("balls"), 7);
    EXPECT_EQ(store.getInt("power"), 1);
    EXPECT_EQ(store.getInt("unlockedtheme3"), 1);
    EXPECT_EQ(store.getInt("unlockedtheme5"), 0);
    EXPECT_EQ(store.getInt("unlockedtheme2"), 0);
    EXPECT_EQ(store.getInt("video_continue"), 0);
    EXPECT_EQ(store.getInt("android_video_ready"), 0);
}

// --- daily launches -----------------------------------------------------------------------

constexpr int64_t kDay = 86400;
// A whole multiple of kDay (20818 days), so offsets from it fall on UTC day boundaries.
constexpr int64_t kBase = 1798675200;  // 2027-01-01 00:00 UTC, the local midnight in UTC

constexpr int D = static_cast<int>(kBase / kDay);  // its day number

struct LoginCase {
    const char* name;
    int base, count;  // profile before
    int64_t now;      // start time
    int wantBase, wantCount;
    int day = 0;  // "consecutive_login_day" before; 0: a profile from before it was kept
    int wantDay = 0;
};

void PrintTo(const LoginCase& c, std::ostream* os) {
    *os << c.name;
}

class DailyLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(DailyLogin, CountsLaunchDays) {
    const LoginCase& c = GetParam();
    eng::SettingsStore store("");
    eng::Clock clock;
    clock.setTimeZone("UTC");
    store.setInt("daily_run_start_day", 20000);  // a current profile: nothing to migrate
    if (c.base) store.setInt("daily_basetime", c.base);
    if (c.count) store.setInt("consecutive_login", c.count);
    if (c.day) store.setInt("consecutive_login_day", c.day);
    shell::dailyLoginBookkeeping(store, clock, c.now);
    EXPECT_EQ(store.getInt("daily_basetime"), c.wantBase) << c.name;
    EXPECT_EQ(store.getInt("consecutive_login"), c.wantCount) << c.name;
    EXPECT_EQ(store.getInt("consecutive_login_day"), c.wantDay) << c.name;
}

constexpr int B = static_cast<int>(kBase);

INSTANTIATE_TEST_SUITE_P(
    Startup, DailyLogin,
    ::testing::Values(
        LoginCase{"first start", 0, 0, kBase + 13 * 3600 + 5 * 60 + 7, B, 1, 0, D},
        // A profile from before the date was kept: the base and the count give it.
        LoginCase{"same day", B, 1, kBase + 20 * 3600, B, 1, 0, D},
        LoginCase{"next day at midnight", B, 1, kBase + kDay, B, 2, 0, D + 1},
        LoginCase{"30 hours later", B, 1, kBase + 30 * 3600, B, 2, 0, D + 1},
        LoginCase{"second day, last second", B, 1, kBase + 2 * kDay - 1, B, 2, 0, D + 1},
        LoginCase{"a day missed", B, 1, kBase + 2 * kDay, B + 2 * int(kDay), 1, 0, D + 2},
        LoginCase{"3 days later", B, 1, kBase + 3 * kDay + 3600, B + 3 * int(kDay), 1, 0, D + 3},
        LoginCase{"a long run goes on", B, 6, kBase + 6 * kDay + 60, B, 7, 0, D + 6},
        LoginCase{"a count at its limit stays", B, INT_MAX, kBase + 3600, B, INT_MAX, 0, INT_MAX},
        // The clock went back before the run: nothing changes until it is passed.
        LoginCase{"base in the future", B + int(kDay), 1, kBase + 3600, B + int(kDay), 1, 0, D + 1},
        // A current profile: the stored date decides, not the base.
        LoginCase{"stored date, same day", B, 2, kBase + kDay + 3600, B, 2, D + 1, D + 1},
        LoginCase{"stored date, next day", B, 2, kBase + 2 * kDay, B, 3, D + 1, D + 2},
        LoginCase{"stored date, a day missed", B, 2, kBase + 3 * kDay, B + 3 * int(kDay), 1, D + 1,
                  D + 3},
        LoginCase{"stored date ahead of the base's count", B, 1, kBase + 2 * kDay, B, 2, D + 1,
                  D + 2}),
    [](const auto& info) {
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

}  // namespace
