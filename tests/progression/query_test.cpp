// The progression screens as their readers (the built-in players) see them: each named
// control is the node the screen draws and takes taps on, and the store's entries follow
// what the store shows.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "harness.h"
#include "progression/alert_layer.h"
#include "progression/daily_layer.h"
#include "progression/store_layer.h"
#include "progression/upgrade_layer.h"

using testing_progression::Harness;

namespace {

// Pairs a control's query name with a getter for the node the layer itself exposes, so the query's
// answer is compared with the screen's own node and not with a second copy of the layout.
struct Named {
    const char* control;
    std::function<const eng::Node*(const eng::Layer&)> node;
};
// One row of the table: how to build the screen on a given engine, and the controls to look up
// once it is showing.
struct Screen {
    const char* name;
    std::function<std::shared_ptr<eng::Layer>(eng::Engine&)> create;
    std::vector<Named> controls;
};

// The cast is to a reference, so a getter paired with the wrong screen throws std::bad_cast and
// fails the test at that point instead of passing on a null pointer.
template <class L>
const L& as(const eng::Layer& l) {
    return dynamic_cast<const L&>(l);
}

TEST(ScreenQueries, EveryControlIsTheNodeTheScreenDraws) {
    using K = StoreLayer::Kind;
    const std::vector<Screen> screens = {
        {"store",
         [](eng::Engine& e) { return StoreLayer::create(e); },
         {{"close", [](const eng::Layer& l) { return as<StoreLayer>(l).closeButton(); }},
          {"tab_balls", [](const eng::Layer& l) { return as<StoreLayer>(l).tabLabel(K::Balls); }},
          {"tab_themes", [](const eng::Layer& l) { return as<StoreLayer>(l).tabLabel(K::Themes); }},
          {"unlock", [](const eng::Layer& l) { return as<StoreLayer>(l).unlockArea(); }},
          {"video", [](const eng::Layer& l) { return as<StoreLayer>(l).videoButton(); }}}},
        {"daily",
         [](eng::Engine& e) { return DailyLayer::create(e); },
         {{"close", [](const eng::Layer& l) { return as<DailyLayer>(l).closeButton(); }},
          {"claim", [](const eng::Layer& l) { return as<DailyLayer>(l).claimButton(); }}}},
        {"upgrade after a run",
         [](eng::Engine& e) { return UpgradeLayer::create(e, 1); },
         {{"close", [](const eng::Layer& l) { return as<UpgradeLayer>(l).closeButton(); }},
          {"video", [](const eng::Layer& l) { return as<UpgradeLayer>(l).videoButton(); }}}},
        {"rating prompt",
         [](eng::Engine& e) { return AlertLayer::create(e, AlertLayer::kLikeQuestion); },
         {{"now", [](const eng::Layer& l) { return as<AlertLayer>(l).nowButton(); }},
          {"later", [](const eng::Layer& l) { return as<AlertLayer>(l).laterButton(); }}}},
    };
    // A new harness for every screen keeps profile keys and layers from carrying over, so the
    // query found in the scene can only belong to the layer shown in this pass.
    for (const Screen& screen : screens) {
        Harness h;
        h.freshProfile();
        auto layer = screen.create(h.engine());
        ASSERT_TRUE(layer) << screen.name;
        h.show(layer, 800);
        h.run(1.0f);
        const auto* q = query::find<query::ScreenQuery>(h.scene());
        ASSERT_NE(q, nullptr) << screen.name;
        // Compares addresses: the query must speak for this very layer, not for another of the
        // same class.
        EXPECT_EQ(&q->screen_node(), layer.get()) << screen.name;
        for (const Named& n : screen.controls) {
            const eng::Node* node = n.node(*layer);
            ASSERT_NE(node, nullptr) << screen.name << " " << n.control;
            const query::Control c = q->control(n.control);
            EXPECT_EQ(c.world, node->worldPosition()) << screen.name << " " << n.control;
            // A control is live only when its node is visible and fully opaque. A button that is
            // drawn at opacity 0 must still be found by name, but reported as not live.
            EXPECT_EQ(c.live, node->visible() && node->opacity() == 255)
                << screen.name << " " << n.control;
        }
        // An unknown name must give back a control that is not live, so a reader can ask for any
        // name without checking first.
        EXPECT_FALSE(q->control("nothing such").live) << screen.name;
    }
}

TEST(StoreQuery, EntriesFollowAPurchaseMadeThroughTheirCells) {
    Harness h;
    h.freshProfile();
    // 250 stars cover ball 1 at 200 and leave 50, the balance expected at the end.
    h.set({{"star", 250}});
    auto store = StoreLayer::create(h.engine());
    h.show(store, 800);
    h.run(0.6f);
    const StoreQuery* q = query::find<StoreQuery>(h.scene());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->stars(), 250);
    std::vector<StoreQuery::Entry> balls = q->entries(StoreQuery::List::Balls);
    const auto& records = store->ballRecords();
    // Must stop the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(balls.size(), records.size());
    for (size_t i = 0; i < balls.size(); ++i) {
        EXPECT_EQ(balls[i].owned, records[i].owned != 0) << i;
        EXPECT_EQ(balls[i].selected, records[i].selected != 0) << i;
        EXPECT_EQ(balls[i].priced_in_stars, records[i].priced_in_stars) << i;
        EXPECT_EQ(balls[i].unlock_value, records[i].unlock_value) << i;
        // The cell position may be absent, and the next line dereferences it.
        ASSERT_TRUE(balls[i].cell) << i;
        EXPECT_EQ(*balls[i].cell, records[i].button->worldPosition()) << i;
    }
    EXPECT_EQ(q->entries(StoreQuery::List::Themes).size(), store->themeRecords().size());
    // The query must hand out the store's own list object, hence the comparison of addresses.
    EXPECT_EQ(&q->list(StoreQuery::List::Themes), store->list(StoreLayer::Kind::Themes));

    // Ball 1 costs 200 stars.
    ASSERT_FALSE(balls[1].owned);
    h.tap(*balls[1].cell);
    // The entries are held in a local vector taken before the tap, so they have to be read again
    // to see the purchase.
    balls = q->entries(StoreQuery::List::Balls);
    EXPECT_TRUE(balls[1].owned && balls[1].selected);
    EXPECT_FALSE(balls[0].selected);
    h.run(1.0f);  // the balance on screen counts down
    EXPECT_EQ(q->stars(), 50);
    // A ball the balance covers is bought by the tap itself; the hint panel stays shut.
    EXPECT_FALSE(q->hint_open());
}

TEST(DailyQuery, ADayIsCheckedOnceItsClaimIsMade) {
    Harness h;
    h.freshProfile();
    auto daily = DailyLayer::create(h.engine());
    h.show(daily, 800);
    h.run(0.3f);
    const DailyQuery* q = query::find<DailyQuery>(h.scene());
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(q->days(), DailyLayer::kDays);
    // Days are numbered from 1 to kDays inclusive, not from 0.
    for (int d = 1; d <= q->days(); ++d)
        EXPECT_EQ(q->checked(d), daily->checkMark(d)->opacity() == 255) << d;
    ASSERT_FALSE(q->collected_today());
    h.tap(q->control("claim").world);
    // The claim counts at once, within the tap's own frames, while input stays locked for the
    // animation that follows. Day 1 is checked and day 2 is not, so one claim moves the calendar
    // by one day.
    EXPECT_TRUE(q->collected_today());
    EXPECT_TRUE(q->input_locked());
    EXPECT_TRUE(q->checked(1));
    EXPECT_FALSE(q->checked(2));
    // The lock must have been released after this wait; a reader that taps sooner would meet a
    // locked screen.
    h.run(2.6f);
    EXPECT_FALSE(q->input_locked());
}

}  // namespace
