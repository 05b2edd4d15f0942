// The customize screen driven by touches on a headless engine with the fixture catalogue:
// balls 0 free, 1 (200 stars), 2 (1000 stars), 3 (2000 blocks), 4 (3m blocks),
// 5 (3 login days), 6 (500 stars); themes 0 free, 1 (3m blocks), 2 (300 stars),
// 3 (10 balls), 4 (800 stars).
#include <gtest/gtest.h>

#include "endless/phy_game_layer.h"
#include "harness.h"
#include "progression/store_layer.h"
#include "shell/rewarded_video.h"

using testing_progression::Harness;
using Kind = StoreLayer::Kind;

namespace {

// Opens the customize screen on a profile chosen by the test. Entries are numbered from 0 here,
// but several stored keys count from 1: ball 1 is "ball1.png", yet "used2" and a "selected_ball"
// of 2. Themes count from 1 as well: theme 4 is "unlockedtheme5".
struct StoreFixture : ::testing::Test {
    Harness h;
    std::shared_ptr<StoreLayer> store;

    // The fresh profile goes in first, so that the test's keys override it, and both are in the
    // store before the screen is created.
    void open(const std::map<std::string, int>& keys = {}) {
        h.freshProfile();
        h.set(keys);
        store = StoreLayer::create(h.engine());
        h.show(store, 800);
        h.run(0.6f);  // the cover has faded
    }
    // The fixture's own reference keeps the screen alive after it closes, so a missing parent is
    // the sign that it has left the scene.
    bool open_now() const { return store->parent() != nullptr; }
    // Null until the customize screen hands over to the game. The scene owns the node, so the
    // pointer is good only while the node stays there.
    eng::Node* game() { return h.scene().childByTag(1).get(); }
    void tapCell(Kind k, int i) {
        // Ball and theme records have different types. The cast brings a theme down to the shared
        // base, so both branches yield a reference to the real record and not a copy. The index is
        // not checked, and the tap goes to where the cell is now: call showThemes before tapping a
        // theme.
        const auto& r =
            k == Kind::Balls
                ? store->ballRecords()[size_t(i)]
                : static_cast<const StoreLayer::hero&>(store->themeRecords()[size_t(i)]);
        h.tapNode(*r.button);
    }
    void showThemes() {
        h.tapNode(*store->tabLabel(Kind::Themes));
        // Waits for the lists to finish sliding. A theme tapped earlier could still be on its way
        // in.
        h.run(0.6f);
    }
};

TEST_F(StoreFixture, FreshProfileOwnsOnlyTheFirstEntries) {
    open();
    EXPECT_EQ(store->totalCount(), 12);
    // Twelve is seven balls and five themes; the two owned are the free first entry of each list.
    EXPECT_EQ(store->collectionLabel()->string(), "2 / 12");
    EXPECT_EQ(h.store().getInt("track_new"), 0);
    const auto& b0 = store->ballRecords()[0];
    EXPECT_TRUE(b0.owned && b0.selected);
    EXPECT_EQ(b0.base_oval->color(), (eng::Color3{0xff, 0xd1, 0x00}));
    EXPECT_EQ(b0.check_mark->opacity(), 255);
    EXPECT_EQ(b0.new_badge->opacity(), 0);
    EXPECT_TRUE(store->themeRecords()[0].selected);
    // Starts at 1 because ball 0 is free. The others show the grey oval and their goal in place of
    // a check mark.
    for (size_t i = 1; i < store->ballRecords().size(); ++i) {
        const auto& r = store->ballRecords()[i];
        EXPECT_FALSE(r.owned) << i;
        EXPECT_EQ(r.base_oval->color(), (eng::Color3{0x66, 0x66, 0x66})) << i;
        EXPECT_EQ(r.goal_icon->opacity(), 255) << i;
    }
}

TEST_F(StoreFixture, OwnedUnseenEntryShowsNewBadgeAndMarksTrackNew) {
    // The new flag is stored as 0 on purpose, so the 1 found below must have been written by
    // opening the screen.
    open({{"ball1.png", 1}, {"track_new", 0}});
    EXPECT_EQ(store->ballRecords()[1].new_badge->opacity(), 255);
    EXPECT_EQ(store->ballRecords()[1].goal_icon->opacity(), 0);
    EXPECT_EQ(store->newCount(), 1);
    EXPECT_EQ(h.store().getInt("track_new"), 1);
    EXPECT_EQ(store->collectionLabel()->string(), "3 / 12");
}

TEST_F(StoreFixture, GoalReachedHereShowsOwnedAndKeepsThePopUpKeyForTheHomeScreen) {
    // Both goals of three million blocks are met exactly, which shows that reaching the number is
    // enough.
    open({{"track_block", 3000000}, {"consecutive_login", 4}});
    EXPECT_TRUE(store->ballRecords()[4].owned);
    EXPECT_TRUE(store->ballRecords()[5].owned);  // login goal 3 needs 4 days
    EXPECT_EQ(h.store().getInt("ball4.png"), 1);
    EXPECT_TRUE(store->themeRecords()[1].owned);
    EXPECT_EQ(h.store().getInt("theme2.png"), 1);
    // A theme earned by its goal is recorded under "theme2.png", while this second key stays 0 so
    // that the home screen can still announce it. Buying a theme sets this kind of key instead, as
    // the unlock test for themes shows.
    EXPECT_EQ(h.store().getInt("unlockedtheme2"), 0);
}

TEST_F(StoreFixture, CellsSitInThreeColumnsFromTheTopOfTheList) {
    open();
    // With three to a row, ball 6 is the first cell of the third row: column 0, row 2.
    const auto& r = store->ballRecords()[6];
    // Seven balls make three rows: the list is as tall as they are with its top margin
    // and its coming-soon line.
    float inner = store->list(Kind::Balls)->innerSize().height;
    // 3 * 66 + 54 = 252.
    EXPECT_EQ(inner, 3 * 66 + 54);
    // The middle of the first of three equal columns across a width of 160: 160 / 3 / 2, about
    // 26.7.
    EXPECT_NEAR(r.button->position().x, 160.0f / 6, 1e-3);
    // Positions count from the bottom, so the rows are taken off the list's height: 252 - 30 - 132
    // + 5 = 95. The oval below sits at 75.
    EXPECT_NEAR(r.button->position().y, inner - 30 - 2 * 66 + 5, 1e-3);
    EXPECT_NEAR(r.base_oval->position().y, inner - 30 - 2 * 66 - 15, 1e-3);
}

// Ball 4 and theme 1 have the same goal but different texts: the ball counts whole millions from
// the start, the theme counts thousands while below a million.
struct ProgressCase {
    int blocks;
    const char* ballText;   // ball 4: 3m blocks
    const char* themeText;  // theme 1: 3m blocks
    const char* ball3Text;  // ball 3: 2000 blocks
};

TEST_F(StoreFixture, ProgressTextsAbbreviateThousandsAndMillions) {
    // Numbers are cut off, not rounded: 1500 blocks read "1k", and half a million reads "0m" on
    // the ball.
    const ProgressCase cases[] = {
        {999, "0m/3m", "0k/3m", "999/2k"},
        {1500, "0m/3m", "1k/3m", "1k/2k"},
        {500000, "0m/3m", "500k/3m", "2k/2k"},
    };
    for (const auto& c : cases) {
        // A harness for each case, so that an entry unlocked by one block count is not already
        // owned in the next.
        Harness local;
        local.freshProfile();
        local.set({{"track_block", c.blocks}});
        auto s = StoreLayer::create(local.engine());
        local.show(s, 800);
        auto text = [](const StoreLayer::hero& r) { return *r.progress_label->text(); };
        // At 2000 blocks ball 3 is reached and owned, so its progress text is compared below that
        // number only.
        if (c.blocks < 2000) {
            EXPECT_EQ(text(s->ballRecords()[3]), c.ball3Text) << c.blocks;
        }
        EXPECT_EQ(text(s->ballRecords()[4]), c.ballText) << c.blocks;
        EXPECT_EQ(text(s->themeRecords()[1]), c.themeText) << c.blocks;
    }
}

// Ball 1 costs 200 stars: a balance of at least the price buys it and pays exactly the
// price; one star less buys nothing and spends nothing.
TEST_F(StoreFixture, AStarBallIsBoughtWithItsPriceAndNotWithOneStarLess) {
    struct Case {
        int stars;
        bool bought;
    };
    for (Case c : {Case{250, true}, Case{200, true}, Case{199, false}}) {
        SCOPED_TRACE(c.stars);
        // The harness outlives the pass, so the previous screen has to leave the scene before
        // another one opens over it and both receive the tap.
        if (store) store->removeFromParent();
        // The store outlives the pass too. The purchase is taken back here, and the last case also
        // relies on the fresh profile setting the selected ball back to 1.
        open({{"star", c.stars}, {"ball1.png", 0}, {"used2", 0}});  // not bought before
        tapCell(Kind::Balls, 1);
        EXPECT_EQ(h.store().getInt("ball1.png"), c.bought ? 1 : 0);
        EXPECT_EQ(h.store().getInt("star"), c.bought ? c.stars - 200 : c.stars);
        EXPECT_EQ(h.store().getInt("selected_ball"), c.bought ? 2 : 1);
    }
}

TEST_F(StoreFixture, BuyingWithStarsSelectsAndUpdatesTheOtherPricedBars) {
    open({{"star", 250}});
    tapCell(Kind::Balls, 1);
    EXPECT_EQ(h.store().getInt("star"), 50);
    EXPECT_EQ(h.store().getInt("ball1.png"), 1);
    EXPECT_EQ(h.store().getInt("selected_ball"), 2);
    EXPECT_EQ(h.store().getInt("used2"), 1);
    const auto& records = store->ballRecords();
    EXPECT_TRUE(records[1].selected);
    EXPECT_FALSE(records[0].selected);
    EXPECT_EQ(records[0].check_mark->opacity(), 0);
    // The bars of the other star balls follow the new balance at once: 0.96 * 50 / 1000 = 0.048
    // here and 0.096 for the ball that costs 500.
    EXPECT_NEAR(records[2].bar_fill->scaleX(), 0.96f * 50 / 1000, 1e-4);
    EXPECT_NEAR(records[6].bar_fill->scaleX(), 0.96f * 50 / 500, 1e-4);
    // The goal icon gives way to the check mark over a short fade, so these two are checked later
    // than the stored values.
    h.run(0.4f);
    EXPECT_EQ(records[1].goal_icon->opacity(), 0);
    EXPECT_EQ(records[1].check_mark->opacity(), 255);
    // Buying from the list leaves the screen open, unlike unlocking from the hint panel, which
    // goes straight to the game.
    EXPECT_TRUE(open_now());
}

TEST_F(StoreFixture, HintPanelOfAPricedBallThenUnlockNowForFiveHundred) {
    // Too few for the price of 1000 but enough for the panel's fixed 500, so the tap opens the
    // panel and the unlock leaves 100.
    open({{"star", 600}});
    tapCell(Kind::Balls, 2);
    EXPECT_EQ(store->hintPanel()->opacity(), 255);
    EXPECT_EQ(store->hintDescription()->string(), "Collect 1000 Stars");
    EXPECT_EQ(store->hintProgress()->string(), "600/1000");
    // A full bar has a scale of 2, so 600 of 1000 gives 1.2.
    EXPECT_NEAR(store->hintBarFill()->scaleX(), 2 * 0.6f, 1e-4);
    // Lets the panel finish opening before its buttons are touched.
    h.run(0.6f);
    h.tapNode(*store->unlockArea());
    EXPECT_EQ(h.store().getInt("star"), 100);
    EXPECT_EQ(h.store().getInt("ball2.png"), 1);
    EXPECT_EQ(h.store().getInt("used3"), 1);
    EXPECT_EQ(h.store().getInt("selected_ball"), 3);
    EXPECT_FALSE(open_now());
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(game()->localZOrder(), 100);
}

TEST_F(StoreFixture, UnlockNowTakesTheThemeOfThePanelNotTheBallPickedBefore) {
    open({{"star", 600}, {"ball1.png", 1}});
    // Picks a ball first. If the unlock used the last picked entry and not the panel's, the checks
    // on the ball keys below would show it.
    tapCell(Kind::Balls, 1);
    EXPECT_EQ(h.store().getInt("selected_ball"), 2);
    showThemes();
    tapCell(Kind::Themes, 4);
    ASSERT_EQ(store->hintPanel()->opacity(), 255);
    h.run(0.6f);
    h.tapNode(*store->unlockArea());
    EXPECT_EQ(h.store().getInt("unlockedtheme5"), 1);
    EXPECT_EQ(h.store().getInt("selected_theme"), 5);
    EXPECT_EQ(h.store().getInt("selected_ball"), 2);
    EXPECT_EQ(h.store().getInt("ball2.png"), 0);
    EXPECT_EQ(h.store().getInt("star"), 100);
}

TEST_F(StoreFixture, NotEnoughStarsRevealsTheVideoForStars) {
    open({{"star", 100}});
    tapCell(Kind::Balls, 2);
    h.run(0.6f);
    // A copy of the whole store. Comparing all of it later proves that no key was written, not
    // just that the stars are unchanged.
    auto before = h.store().all();
    h.tapNode(*store->unlockArea());
    EXPECT_EQ(h.store().all(), before);
    EXPECT_TRUE(open_now());
    EXPECT_EQ(store->hintPanel()->opacity(), 255);
    h.run(0.3f);
    EXPECT_EQ(store->videoButton()->opacity(), 255);

    // No video anywhere: the loading message, and nothing written.
    h.tapNode(*store->videoButton());
    EXPECT_EQ(h.store().all(), before);
    EXPECT_NE(
        h.findLabel(*store,
                    LanguageManager::getInstance(h.engine())->getStringForKey("lb_loading_video")),
        nullptr);
    h.run(1.3f);
    EXPECT_EQ(
        h.findLabel(*store,
                    LanguageManager::getInstance(h.engine())->getStringForKey("lb_loading_video")),
        nullptr);

    // With a host video: the mailbox asks for 20 stars.
    h.set({{"android_video_ready", 1}});
    h.tapNode(*store->videoButton());
    EXPECT_EQ(h.store().getInt("video_continue"), 100);
    EXPECT_EQ(h.store().getInt("video_continue_star"), 20);
    EXPECT_EQ(h.store().getInt("android_video_ready"), 0);

    // Watched to its end: paid, and the screen says so, once.
    rewarded::applyCompletion(h.store(), 0);
    rewarded::applyClose(h.store());
    h.run(0.2f);
    EXPECT_EQ(h.store().getInt("star"), 120);
    EXPECT_NE(h.findLabel(*store, "Reward collected! +20"), nullptr);
    h.run(1.3f);
    EXPECT_EQ(h.findLabel(*store, "Reward collected! +20"), nullptr);
    // More than a second of frames later the balance is still 120, so the reward was not paid
    // again.
    EXPECT_EQ(h.store().getInt("star"), 120);
}

TEST_F(StoreFixture, ATapAwayFromThePanelButtonsClosesItOnRelease) {
    open({{"star", 100}});
    tapCell(Kind::Balls, 3);
    EXPECT_EQ(store->hintProgress()->string(), "0/2000");
    h.run(0.6f);
    eng::Vec2 c = store->center();
    h.begin({c.x, c.y + 40});
    // Touching down only marks the panel. The closing starts with the release, after which the
    // panel ends at 128 and not at full transparency.
    EXPECT_EQ(store->hintPanel()->opacity(), 250);
    h.end({c.x, c.y + 40});
    h.run(0.7f);
    EXPECT_EQ(store->hintPanel()->opacity(), 128);
    // The lists are back at their resting height, 25 below the middle, and accept touches again.
    EXPECT_NEAR(store->list(Kind::Balls)->position().y, c.y - 25, 1e-3);
    EXPECT_TRUE(store->list(Kind::Balls)->isTouchEnabled());
}

// Tapping an entry again while the panel is still sliding away opens it whole: the closing
// fades must not finish over the new opening.
TEST_F(StoreFixture, APanelReopenedWhileClosingOpensFully) {
    open({{"star", 100}});
    tapCell(Kind::Balls, 3);
    h.run(0.6f);
    eng::Vec2 c = store->center();
    h.begin({c.x, c.y + 40});
    h.end({c.x, c.y + 40});
    h.run(0.3f);  // the lists are back, the panel is half way down
    tapCell(Kind::Balls, 3);
    // Long enough for the earlier closing to have ended, had it still been running. It would have
    // left the panel lowered and half transparent.
    h.run(1.0f);
    EXPECT_EQ(store->hintPanel()->opacity(), 255);
    EXPECT_NEAR(store->hintPanel()->position().y, c.y, 1e-3);
    EXPECT_EQ(store->starLabel()->opacity(), 255);
    EXPECT_EQ(store->hintProgress()->string(), "0/2000");
}

TEST_F(StoreFixture, ThemeTryKeepsTheSelectedBall) {
    open({{"ball1.png", 1}, {"android_video_ready", 1}});
    // Selects ball 1 before the trial, so that the game can be checked for both the player's own
    // ball and the borrowed theme.
    tapCell(Kind::Balls, 1);
    showThemes();
    tapCell(Kind::Themes, 3);
    ASSERT_EQ(store->hintPanel()->opacity(), 255);
    h.run(0.6f);
    h.tapNode(*store->tryArea());
    EXPECT_EQ(h.store().getInt("video_continue"), 200);
    EXPECT_TRUE(open_now());

    // The test writes what the host would leave in the store. The screen picks it up in a later
    // frame, clears it and hands over to the game.
    h.set({{"video_continue", 202}});  // watched to the end and closed
    h.run(0.1f);
    EXPECT_EQ(h.store().getInt("video_continue"), 0);
    EXPECT_FALSE(open_now());
    // The new home screen takes the lent entries for one run (and clears the keys).
    auto* play = dynamic_cast<PhyGameLayer*>(game());
    ASSERT_NE(play, nullptr);
    // The setup counts from 0, so ball 1 stands here as 1 although "selected_ball" holds 2.
    EXPECT_EQ(play->setup().ball_index, 1);
    EXPECT_EQ(play->setup().theme_index, 3);
    EXPECT_EQ(play->setup().trying, 1);
}

TEST_F(StoreFixture, TappingTheSelectedEntryPlaysWithoutWriting) {
    open();
    // Taken after opening, so that what the screen writes while opening does not count as a change
    // made by the tap.
    auto before = h.store().all();
    tapCell(Kind::Balls, 0);
    EXPECT_FALSE(open_now());
    EXPECT_NE(game(), nullptr);
    EXPECT_EQ(h.store().all(), before);
}

TEST_F(StoreFixture, CloseButtonActsOnlyWhenReleasedOnIt) {
    open();
    // Read once while the screen is open; the same point serves for the press, the slide and the
    // last tap.
    eng::Vec2 p = store->closeButton()->worldPosition();
    h.begin(p);
    EXPECT_EQ(store->pressed(), "img_back");
    EXPECT_EQ(store->closeButton()->color(), (eng::Color3{0xaa, 0xaa, 0xaa}));
    h.move({p.x - 60, p.y - 60});
    // Sliding off gives the button its normal colour back while the finger is still down, which
    // tells the player that a release will do nothing.
    EXPECT_EQ(store->closeButton()->color(), (eng::Color3{0xf3, 0x41, 0x35}));
    h.end({p.x - 60, p.y - 60});
    EXPECT_TRUE(open_now());

    h.tap(p);
    EXPECT_FALSE(open_now());
    ASSERT_NE(game(), nullptr);
    EXPECT_EQ(game()->tag(), 1);
}

TEST_F(StoreFixture, TabsSlideTheListsAndMoveTheUnderline) {
    open();
    showThemes();
    eng::Vec2 c = store->center();
    EXPECT_NEAR(store->list(Kind::Themes)->position().x, c.x, 1e-3);
    // The hidden list waits 500 to the left, well clear of the visible one.
    EXPECT_NEAR(store->list(Kind::Balls)->position().x, c.x - 500, 1e-3);
    EXPECT_EQ(store->tabLabel(Kind::Themes)->color(), eng::Color3::white());
    EXPECT_EQ(store->tabLabel(Kind::Balls)->color(), (eng::Color3{0xaa, 0xaa, 0xaa}));
}

}  // namespace

// --- faults players met ------------------------------------------------------------------

namespace {

// Scene position of a list cell's button.
eng::Vec2 cellPoint(const StoreLayer::hero& r) {
    return r.button->worldPosition();
}

// True when p lies inside the list's view as it stands on the screen.
bool inView(const eng::ScrollView& list, eng::Vec2 p) {
    // Converting into the list's own space makes the test independent of where the list stands.
    // The edges count as inside.
    eng::Vec2 local = list.convertToNodeSpace(p);
    return local.x >= 0 && local.y >= 0 && local.x <= list.viewSize().width &&
           local.y <= list.viewSize().height;
}

}  // namespace

TEST_F(StoreFixture, ATabTappedWhileTheListsComeBackFromUnderTheHintPanelShowsItsList) {
    open({{"star", 100}});
    tapCell(Kind::Balls, 2);  // 1000 stars: the hint panel
    h.run(0.6f);
    eng::Vec2 c = store->center();
    // Closing brings the lists back up while the tab slides them sideways. With both under way at
    // once, neither movement may stop the other short.
    h.tap({c.x - 60, c.y + 100});  // away from the panel's buttons: it closes on release
    h.tapNode(*store->tabLabel(Kind::Themes));  // within 0.2 s of the close
    h.run(1.0f);
    // Both coordinates are compared exactly: x is the work of the tab, y that of the closing
    // panel.
    EXPECT_EQ(store->list(Kind::Themes)->position(), (eng::Vec2{c.x, c.y - 25}));
    EXPECT_EQ(store->list(Kind::Balls)->position(), (eng::Vec2{c.x - 500, c.y - 25}));
}

TEST_F(StoreFixture, ANewMessageTakesThePlaceOfTheOneOnScreen) {
    open({{"star", 100}});
    tapCell(Kind::Balls, 2);
    h.run(0.6f);
    auto* lm = LanguageManager::getInstance(h.engine());
    h.tapNode(*store->unlockArea());  // not enough stars, and the video button shows
    ASSERT_NE(h.findLabel(*store, lm->getStringForKey("lb_not_enough_stars")), nullptr);
    // Long enough for the video button to appear, yet short enough that the first message would
    // still be on screen by itself. Its absence below is then due to the new message.
    h.run(0.3f);
    h.tapNode(*store->videoButton());  // no video ready
    EXPECT_NE(h.findLabel(*store, lm->getStringForKey("lb_loading_video")), nullptr);
    EXPECT_EQ(h.findLabel(*store, lm->getStringForKey("lb_not_enough_stars")), nullptr);
}

TEST_F(StoreFixture, ThePurchaseCountsInTheCollectionAtOnce) {
    open({{"star", 250}});
    tapCell(Kind::Balls, 1);  // 200 stars
    EXPECT_EQ(store->ownedCount(), 3);
    EXPECT_EQ(store->collectionLabel()->string(), "3 / 12");
    // The collection bar moves with the count: 1.96 * 3 / 12 = 0.49, without the screen being
    // opened again.
    EXPECT_NEAR(store->collectionFill()->scaleX(), 1.96f * 3 / 12, 1e-5);
}

TEST_F(StoreFixture, EachListScrollsNoFurtherThanItsLastRow) {
    open();
    for (Kind k : {Kind::Balls, Kind::Themes}) {
        // The balls are on show when the screen opens, so the tab is needed for the second pass
        // only.
        if (k == Kind::Themes) showThemes();
        eng::ScrollView& list = *store->list(k);
        // Starts low in the middle column, which leaves the longest way to drag upwards.
        eng::Vec2 from = list.convertToWorldSpace({80, 20});
        h.begin(from);
        // Thirty small moves, a frame after each, add up to 600. That is far more than the 252 the
        // ball list is tall, so the drag pulls past the end and the list must come back by itself.
        for (int i = 1; i <= 30; ++i) h.move({from.x, from.y + 20.0f * float(i)});
        h.end({from.x, from.y + 600});
        h.run(2.0f);  // the fling and the spring back are over
        const StoreLayer::hero& last =
            k == Kind::Balls ? store->ballRecords().back() : store->themeRecords().back();
        EXPECT_TRUE(inView(list, cellPoint(last))) << int(k);
        // Below the last row: at most a row's height with the coming-soon line, not a
        // page of blank list.
        float below = list.convertToNodeSpace(cellPoint(last)).y;
        // One row and the coming-soon line: 120 at most. The check above would still pass with an
        // empty page below the last row; this one would not.
        EXPECT_LE(below, 66 + 54) << int(k);
    }
}
