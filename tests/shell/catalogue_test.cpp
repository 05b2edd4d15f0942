// The catalogue reader, the unlock rule for balls and themes, and the progress texts.
#include "shell/catalogue.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

// Tests how the catalogue is read from a property list and how its entries are unlocked and shown.
// The reader tests write a small list into a temporary folder, build an engine on it and compare
// what catalogue::read returns. The unlock tests need no engine: they put counters into a settings
// store, call the evaluate and claim functions, and look at both the results and the keys written
// back. The shared state in those tests is the store, so the order of calls within one test
// matters. The last test runs the same reader on the shipped resource folder.
const char* kPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>balls</key>
  <array>
    <dict><key>img</key><string>ball0.png</string><key>desc</key><string>lb_ball0</string>
          <key>unlock_type</key><string>star</string><key>unlock_value</key><integer>0</integer></dict>
    <dict><key>img</key><string>ball1.png</string><key>desc</key><string>lb_ball1</string>
          <key>unlock_type</key><string>consecutive_login</string><key>unlock_value</key><string>3</string></dict>
    <dict><key>img</key><string>ball2.png</string></dict>
  </array>
  <key>themes</key>
  <array>
    <dict><key>img</key><string>theme1.png</string><key>unlock_type</key><string>star</string>
          <key>unlock_value</key><integer>500</integer>
          <key>color1</key><string>191919</string><key>color2</key><string>ffd300</string>
          <key>deco</key><integer>2</integer><key>anim_img</key><string>frag.png</string></dict>
  </array>
  <key>challenges</key>
  <array><dict><key>level</key><integer>1</integer></dict></array>
</dict>
</plist>
)";

// The sample list leaves fields out on purpose: the third ball has a picture and nothing else, and
// the theme has two colours. All three arrays are present, and that is enough for ok to be true
// despite the gaps.
TEST(Catalogue, ReadsEntriesInOrderWithMissingFieldsEmpty) {
    shelltest::TempDir res;
    res.write("char.plist", kPlist);
    eng::Engine engine(shelltest::config(res.path()));
    catalogue::Catalogue c = catalogue::read(engine);
    EXPECT_TRUE(c.ok);
    ASSERT_EQ(c.balls.size(), 3u);
    EXPECT_EQ(c.balls[1].img, "ball1.png");
    EXPECT_EQ(c.balls[1].desc, "lb_ball1");
    EXPECT_EQ(c.balls[1].unlock_type, "consecutive_login");
    EXPECT_EQ(c.balls[1].unlock_value, 3);  // a number written as text
    EXPECT_EQ(c.balls[2].unlock_type, "");
    EXPECT_EQ(c.balls[2].unlock_value, 0);
    ASSERT_EQ(c.themes.size(), 1u);
    const catalogue::ThemeEntry& t = c.themes[0];
    // The colour array counts from 0 while the keys count from 1, so colors[0] comes from color1.
    // Each pair of hex digits is one channel: "ffd300" gives ff, d3 and 00.
    EXPECT_EQ(t.colors[0], (eng::Color3{0x19, 0x19, 0x19}));
    EXPECT_EQ(t.colors[1], (eng::Color3{0xff, 0xd3, 0x00}));
    // An absent colour leaves its text empty and its value black, so the text is what tells a
    // missing colour from a real black.
    EXPECT_EQ(t.colorText[2], "");
    EXPECT_EQ(t.colors[2], (eng::Color3{0, 0, 0}));
    EXPECT_EQ(t.deco, 2);
    EXPECT_EQ(t.anim_img, "frag.png");
    EXPECT_EQ(c.challenges.asVector().size(), 1u);
}

// A false ok does not mean that nothing was read: in the "no themes" case the one ball is still
// returned. Callers that need the whole catalogue have to test ok and not the list sizes.
TEST(Catalogue, MissingFileOrArrayGivesEmptyLists) {
    struct Case {
        const char* name;
        const char* text;
        size_t balls, themes;
    };
    const Case cases[] = {
        {"no file", nullptr, 0, 0},
        {"not a plist", "this is not a property list", 0, 0},
        {"no themes", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
            <key>balls</key><array><dict><key>img</key><string>ball0.png</string></dict></array>
            </dict></plist>)",
         1, 0},
        {"balls not an array", R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
            <key>balls</key><string>x</string><key>themes</key><array/></dict></plist>)",
         0, 0},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, so the list written by one cannot be found by the next. A
        // null text means that no file is written.
        shelltest::TempDir res;
        if (c.text) res.write("char.plist", c.text);
        eng::Engine engine(shelltest::config(res.path()));
        catalogue::Catalogue cat = catalogue::read(engine);
        EXPECT_FALSE(cat.ok) << c.name;
        EXPECT_EQ(cat.balls.size(), c.balls) << c.name;
        EXPECT_EQ(cat.themes.size(), c.themes) << c.name;
    }
}

// --- the unlock rule --------------------------------------------------------------------------

TEST(UnlockRule, LoginGoalCountsFromTheDayAfterForBallsOnly) {
    // The ball and the theme share the same goal of 3, which isolates the difference in counting:
    // a ball's progress is one less than the stored logins. With 3 logins the ball stands at 2 and
    // the theme at 3, so only the theme is reached; the ball follows at 4.
    catalogue::BallEntry ball{"ball3.png", "", "consecutive_login", 3};
    catalogue::ThemeEntry theme;
    theme.img = "theme2.png";
    theme.unlock_type = "consecutive_login";
    theme.unlock_value = 3;
    struct Case {
        int logins;
        bool ballReached, themeReached;
    };
    for (Case c : {Case{2, false, false}, Case{3, false, true}, Case{4, true, true}}) {
        // A new store per case keeps anything saved by an earlier one from affecting the result.
        eng::SettingsStore store("");
        store.setInt("consecutive_login", c.logins);
        catalogue::Unlock b = catalogue::evaluateBall(store, ball, 0);
        catalogue::Unlock t = catalogue::evaluateTheme(store, theme, 1, 0);
        EXPECT_EQ(b.progress, c.logins - 1);
        EXPECT_EQ(b.reached, c.ballReached) << c.logins;
        EXPECT_EQ(t.progress, c.logins);
        EXPECT_EQ(t.reached, c.themeReached) << c.logins;
    }
}

// For a price the progress is the star count passed in, and 5000 stars against a price of 100
// still do not count as reached. Having enough stars neither unlocks the ball nor makes the pop-up
// claim it.
TEST(UnlockRule, PricedEntriesAreNeverReached) {
    eng::SettingsStore store("");
    catalogue::BallEntry ball{"ball5.png", "", "star", 100};
    catalogue::Unlock u = catalogue::evaluateBall(store, ball, 5000);
    EXPECT_TRUE(u.priced);
    EXPECT_FALSE(u.reached);
    EXPECT_EQ(u.progress, 5000);
    EXPECT_EQ(catalogue::cellText(u, 100, false), "100");
    EXPECT_FALSE(catalogue::claimBallForPopup(store, ball, 5000));
}

// The theme passed with index 2 is number 3 in the key, as in "unlockedtheme3". The list marks
// ownership under the picture name and the pop-up records its announcement under the other key, so
// a theme the list already owns is still announced, once.
TEST(UnlockRule, ListAndPopUpWriteDifferentThemeKeys) {
    catalogue::ThemeEntry theme;
    theme.img = "theme3.png";
    theme.unlock_type = "track_block";
    theme.unlock_value = 50;
    eng::SettingsStore store("");
    store.setInt("track_block", 60);

    catalogue::Unlock listed = catalogue::evaluateThemeForList(store, theme, 2, 0);
    EXPECT_TRUE(listed.owned);
    EXPECT_EQ(store.getInt("theme3.png"), 1);
    EXPECT_EQ(store.getInt("unlockedtheme3"), 0);  // written only when announced

    EXPECT_TRUE(catalogue::claimThemeForPopup(store, theme, 2, 0));
    EXPECT_EQ(store.getInt("unlockedtheme3"), 1);
    EXPECT_FALSE(catalogue::claimThemeForPopup(store, theme, 2, 0));  // announced once
}

// Balls use the picture name for both purposes: the claim writes "ball4.png", which makes a second
// claim fail and lets the list see the ball as owned. Progress equal to the goal is enough, 10 of
// 10, while 9 changes nothing.
TEST(UnlockRule, BallGoalsWriteThePictureKey) {
    catalogue::BallEntry ball{"ball4.png", "", "track_power", 10};
    eng::SettingsStore store("");
    store.setInt("track_power", 9);
    EXPECT_FALSE(catalogue::evaluateBallForList(store, ball, 0).owned);
    EXPECT_FALSE(catalogue::claimBallForPopup(store, ball, 0));
    store.setInt("track_power", 10);
    EXPECT_TRUE(catalogue::claimBallForPopup(store, ball, 0));
    EXPECT_EQ(store.getInt("ball4.png"), 1);
    EXPECT_FALSE(catalogue::claimBallForPopup(store, ball, 0));
    EXPECT_TRUE(catalogue::evaluateBallForList(store, ball, 0).owned);
}

// --- progress texts and bars -----------------------------------------------------------------

TEST(ProgressText, Table) {
    // The columns hold the progress, the goal and the text expected for a ball and for a theme.
    // Units cut off instead of rounding, so 1500 shows as 1k and 999999 as 999k. The two texts
    // differ when the goal is in millions and the progress is below one: a ball takes the goal's
    // unit and shows 0m, a theme keeps 500k.
    struct Case {
        int p, v;
        const char* ball;
        const char* theme;
    };
    const Case cases[] = {
        {5, 10, "5/10", "5/10"},
        {999, 999, "999/999", "999/999"},
        {999, 2000, "999/2k", "999/2k"},
        {1500, 2000, "1k/2k", "1k/2k"},
        {2500, 999999, "2k/999k", "2k/999k"},
        {500000, 3000000, "0m/3m", "500k/3m"},
        {999999, 1000000, "0m/1m", "999k/1m"},
        {1500000, 3000000, "1m/3m", "1m/3m"},
        {-1, 3, "-1/3", "-1/3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogue::progressText(c.p, c.v, false), c.ball) << c.p << "/" << c.v;
        EXPECT_EQ(catalogue::progressText(c.p, c.v, true), c.theme) << c.p << "/" << c.v;
    }
}

// The result stays between 0 and 1: 9 of 4 gives a full bar and -1 of 3 an empty one. A goal of 0
// counts as full, which avoids a division by zero.
TEST(ProgressBar, FractionIsCapped) {
    EXPECT_FLOAT_EQ(catalogue::progressFraction(1, 4), 0.25f);
    EXPECT_FLOAT_EQ(catalogue::progressFraction(9, 4), 1.0f);
    EXPECT_FLOAT_EQ(catalogue::progressFraction(-1, 3), 0.0f);
    EXPECT_FLOAT_EQ(catalogue::progressFraction(5, 0), 1.0f);
}

}  // namespace

namespace {

// The shipped file through this reader: what the screens will actually get.
TEST(Catalogue, ShippedFileReadsWhole) {
    eng::Engine engine(shelltest::config(VARNELLO_RESOURCE_DIR));
    catalogue::Catalogue c = catalogue::read(engine);
    ASSERT_TRUE(c.ok);
    ASSERT_FALSE(c.balls.empty());
    // Guards the loop below, which reads the first five themes by index.
    ASSERT_GE(c.themes.size(), 5u);
    for (size_t i = 0; i < c.balls.size(); ++i)
        EXPECT_EQ(c.balls[i].img, "ball" + std::to_string(i) + ".png");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.themes[i].img, "theme" + std::to_string(i + 1) + ".png");
    for (const catalogue::ThemeEntry& t : c.themes) {
        // A colour missing from the list reads as an empty text, so the length check finds absent
        // colours as well as badly written ones.
        for (const std::string& colour : t.colorText) EXPECT_EQ(colour.size(), 6u) << t.img;
    }
    EXPECT_FALSE(c.challenges.asVector().empty());
}

}  // namespace
