// The daily calendar with a fixed clock in Tokyo (UTC+9): M is a local midnight.
#include <gtest/gtest.h>

#include "harness.h"
#include "progression/daily_layer.h"

using testing_progression::Harness;
using testing_progression::HarnessOptions;
using testing_progression::kTokyoMidnight;

namespace {

constexpr int64_t M = kTokyoMidnight;
constexpr int64_t kDay = 86400;
constexpr int64_t kEvening = 18 * 3600 + 30 * 60 + 15;  // 18:30:15

struct Opening {
    const char* name;
    int64_t base;  // "daily_basetime"
    int days;      // "daily_days_collected"
    int64_t now;
    bool collected;
    int64_t baseAfter;
    int daysAfter;
};

class DailyOpening : public ::testing::TestWithParam<Opening> {};

TEST_P(DailyOpening, SettlesTheRun) {
    const Opening& c = GetParam();
    HarnessOptions o;
    o.clock = c.now;
    Harness h(o);
    h.set({{"daily_basetime", int(c.base)}, {"daily_days_collected", c.days}});
    auto layer = DailyLayer::create(h.engine());
    h.show(layer, 800);
    EXPECT_EQ(layer->collectedToday(), c.collected);
    EXPECT_EQ(h.store().getInt("daily_basetime"), int(c.baseAfter));
    EXPECT_EQ(h.store().getInt("daily_days_collected"), c.daysAfter);
    EXPECT_EQ(layer->countdown()->opacity(), c.collected ? 255 : 0);
    EXPECT_EQ(layer->claimButton()->color(),
              c.collected ? (eng::Color3{0x66, 0x66, 0x66}) : (eng::Color3{0x00, 0xa7, 0xde}));
    for (int day = 1; day <= DailyLayer::kDays; ++day) {
        bool checked = day <= c.daysAfter;
        EXPECT_EQ(layer->checkMark(day)->opacity(), checked ? 255 : 0) << c.name << day;
        bool open = !c.collected && day == c.daysAfter + 1;
        bool grey = !checked && !open;
        EXPECT_EQ(layer->dayIcon(day)->color(),
                  grey ? (eng::Color3{164, 164, 164}) : eng::Color3::white())
            << c.name << day;
        EXPECT_EQ(layer->dayIcon(day)->runningActions() > 0, open) << c.name << day;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calendar, DailyOpening,
    ::testing::Values(
        Opening{"first", M, 0, M + kEvening, false, M, 0},
        Opening{"sameSecondAsNextDay", M - kDay, 1, M, true, M - kDay, 1},
        Opening{"aSecondLater", M - kDay, 1, M + 1, false, M - kDay, 1},
        Opening{"claimedToday", M - kDay, 2, M + kEvening, true, M - kDay, 2},
        Opening{"missedADay", M - 3 * kDay, 1, M + kEvening, false, M, 0},
        Opening{"afterSeventh", M - 7 * kDay, 7, M + kEvening, false, M, 0},
        Opening{"onSeventhDay", M - 6 * kDay, 7, M + kEvening, true, M - 6 * kDay, 7},
        Opening{"clockWentBack", M + 2 * kDay, 1, M + kEvening, true, M + 2 * kDay, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DailyCountdown, CountsToTheNextLocalMidnight) {
    HarnessOptions o;
    o.clock = M + kEvening;
    Harness h(o);
    h.set({{"daily_basetime", int(M)}, {"daily_days_collected", 1}});
    auto layer = DailyLayer::create(h.engine());
    h.show(layer, 800);
    EXPECT_EQ(layer->countdown()->string(), "Reward in 5:29:45 ");
    h.run(1.0f);
    EXPECT_EQ(layer->countdown()->string(), "Reward in 5:29:44 ");
}

struct DailyClaim : ::testing::Test {
    Harness h{[] {
        HarnessOptions o;
        o.clock = M + kEvening;
        return o;
    }()};
    std::shared_ptr<DailyLayer> layer;
    void SetUp() override {
        h.set({{"daily_basetime", int(M)}, {"daily_days_collected", 0}, {"star", 10}});
        layer = DailyLayer::create(h.engine());
        h.show(layer, 800);
        h.run(0.3f);
    }
    bool open_now() const { return layer->parent() != nullptr; }
};

TEST_F(DailyClaim, ClaimingDayOnePaysFiftyAndLocksInputForTheAnimation) {
    h.tapNode(*layer->claimButton());
    EXPECT_EQ(h.store().getInt("star"), 60);
    EXPECT_EQ(h.store().getInt("daily_days_collected"), 1);
    EXPECT_EQ(layer->checkMark(1)->opacity(), 255);
    EXPECT_EQ(layer->claimButton()->color(), (eng::Color3{0x66, 0x66, 0x66}));
    EXPECT_TRUE(layer->inputLocked());

    h.tapNode(*layer->closeButton());  // taken and ignored
    EXPECT_TRUE(open_now());
    h.run(2.6f);
    EXPECT_FALSE(layer->inputLocked());
    EXPECT_EQ(layer->ribbon()->opacity(), 255);
    EXPECT_EQ(layer->comeBack()->opacity(), 255);

    h.tapNode(*layer->claimButton());  // claimed: the button no longer reacts
    EXPECT_EQ(h.store().getInt("star"), 60);
    EXPECT_TRUE(open_now());
    h.tapNode(*layer->closeButton());
    EXPECT_FALSE(open_now());
}

TEST_F(DailyClaim, SlidingOffTheClaimCancelsItAndWhitensTheButton) {
    eng::Vec2 p = layer->claimButton()->worldPosition();
    h.begin(p);
    EXPECT_EQ(layer->pressed(), "btn_claim");
    h.move({p.x + 100, p.y});
    h.run(0.2f);
    EXPECT_EQ(layer->claimButton()->color(), eng::Color3::white());
    h.end({p.x + 100, p.y});
    EXPECT_EQ(h.store().getInt("star"), 10);
    EXPECT_EQ(h.store().getInt("daily_days_collected"), 0);
    EXPECT_TRUE(open_now());
}

TEST_F(DailyClaim, ATapOutsideThePanelClosesAndOneOnItsEmptyAreaDoesNothing) {
    eng::Vec2 panel = layer->panel()->worldPosition();
    h.tap({panel.x - 60, panel.y + 60});  // on the panel, away from every control
    EXPECT_TRUE(open_now());
    h.tap({panel.x, panel.y + 150});
    EXPECT_FALSE(open_now());
}

}  // namespace
