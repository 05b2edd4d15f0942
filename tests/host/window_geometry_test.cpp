// Where the window opens: fitted to the usable display area with its shape kept, at the
// place the player left it while that place is still on a display.
#include "app/desktop/window_geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "app/desktop/display_scale.h"
#include "platform/store.h"

namespace {

using host::WindowRect;

TEST(WindowGeometry, FitsTheDisplayKeepingThePortraitShape) {
    struct Case {
        int w, h;
        WindowRect area;
        int wantW, wantH;
    };
    const int room = host::kTitleBarRoom;
    const Case cases[] = {
        {432, 768, {0, 0, 1920, 1080}, 432, 768},            // fits as it is
        {1080, 1920, {0, 0, 1920, 1080 + room}, 607, 1080},  // a phone frame shrinks
        {1080, 1920, {0, 0, 1920, 1040 + room}, 585, 1040},
        {900, 1600, {0, 0, 400, 2000}, 400, 711},  // a narrow screen
        {360, 640, {0, 0, 0, 0}, 1, 1},            // no room at all
    };
    for (const Case& c : cases) {
        WindowRect r = host::fitToArea(c.w, c.h, c.area);
        EXPECT_EQ(r.w, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.wantH) << c.w << "x" << c.h;
    }
}

TEST(WindowGeometry, OpensWhereItWasLeftWhileThatIsOnADisplay) {
    const std::vector<WindowRect> two = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* name;
        std::optional<WindowRect> saved;
        std::optional<int> x, y;
        int w, h;
    };
    const Case cases[] = {
        {"never closed", std::nullopt, std::nullopt, std::nullopt, 432, 768},
        {"on the first display", WindowRect{100, 50, 432, 768}, 100, 50, 432, 768},
        {"on the second display", WindowRect{2000, 100, 432, 768}, 2000, 100, 432, 768},
        {"hanging off the bottom", WindowRect{100, 900, 432, 768}, 100, 312, 432, 768},
        {"on a display since unplugged", WindowRect{4000, 100, 432, 768}, std::nullopt,
         std::nullopt, 432, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::Placement p = host::placeWindow(432, 768, c.saved, two);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.size.w, c.w);
        EXPECT_EQ(p.size.h, c.h);
    }
}

TEST(WindowGeometry, IsKeptInTheProfile) {
    eng::SettingsStore store("");
    EXPECT_FALSE(host::savedWindow(store));
    host::saveWindow(store, {10, 20, 300, 540});
    auto r = host::savedWindow(store);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->x, 10);
    EXPECT_EQ(r->y, 20);
    EXPECT_EQ(r->w, 300);
    EXPECT_EQ(r->h, 540);
    host::saveWindow(store, {0, 0, 0, 0});  // a window with no size is not kept
    EXPECT_EQ(host::savedWindow(store)->w, 300);
}

}  // namespace

namespace {

TEST(DisplayScale, FromTheDesktopsSettings) {
    struct Case {
        const char* gdkScale;
        const char* resources;
        float scale;
    };
    const Case cases[] = {
        {nullptr, "", 1},
        {nullptr, "Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2},
        {nullptr, "Xft.dpi:\t144\n", 1.5f},
        {nullptr, "Xft.dpi:\t72\n", 1},   // never below a plain display
        {nullptr, "Xft.dpi:\t960\n", 4},  // nor past four times it
        {nullptr, "Xcursor.dpi:\t192\n", 1},
        {"2", "", 2},
        {"2", "Xft.dpi:\t96\n", 2},   // GTK's own factor first
        {"x", "Xft.dpi:\t192\n", 2},  // a malformed one is not a factor
        {"0", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.gdkScale ? c.gdkScale : "-") + " / " + c.resources);
        EXPECT_FLOAT_EQ(host::scaleFromSettings(c.gdkScale, c.resources), c.scale);
    }
}

TEST(WindowGeometry, TheMinimumSizeFollowsTheScaleAndFitsTheScreen) {
    host::WindowRect least = host::minimumWindow(1, {0, 0, 1920, 1080});
    EXPECT_EQ(least.w, host::kMinimumWidth);
    EXPECT_EQ(least.h, host::kMinimumHeight);
    least = host::minimumWindow(2, {0, 0, 3840, 2160});
    EXPECT_EQ(least.w, 2 * host::kMinimumWidth);
    EXPECT_EQ(least.h, 2 * host::kMinimumHeight);
    least = host::minimumWindow(4, {0, 0, 1280, 800});  // too dense for the screen: fitted
    EXPECT_LE(least.h, 800 - host::kTitleBarRoom);
    EXPECT_NEAR(double(least.w) / least.h, 216.0 / 384, 0.01);
}

}  // namespace
