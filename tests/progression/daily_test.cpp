// The daily calendar: days are local calendar dates of the engine's clock. D is the local
// day number of 2027-01-01, M its midnight in Tokyo (UTC+9, no daylight saving).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "harness.h"
#include "progression/daily_layer.h"
#include "shell/daily_calendar.h"
#include "shell/startup.h"

using testing_progression::Harness;
using testing_progression::HarnessOptions;
using testing_progression::kTokyoMidnight;

namespace {

// The same instant as local midnight for a harness left on its default zone, Asia/Tokyo. Tests
// that add to M rely on that zone; PlayerDays sets its own zones and builds its times with
// localEpoch instead.
constexpr int64_t M = kTokyoMidnight;
// Derived from M by adding the nine-hour offset and dividing by a day: (1798729200 + 32400) /
// 86400 = 20819 exactly. M - 1 therefore still belongs to day D - 1.
constexpr int D = 20819;  // 2027-01-01
// Whole multiples of this land on midnight again because Tokyo has no daylight saving. In a zone
// that changes its clocks, a local day can last 23 or 25 hours and this sum would miss midnight.
constexpr int64_t kDay = 86400;
// Far from midnight on both sides, so the few seconds of frames a test runs cannot carry the clock
// into another date.
constexpr int64_t kEvening = 18 * 3600 + 30 * 60 + 15;  // 18:30:15

// The day the calendar offers now: 0 when nothing is due, else the pulsing day.
int claimableDay(const DailyLayer& layer) {
    // Collected is tested first, so 0 means the calendar itself says today is done, whatever the
    // icons are doing.
    if (layer.collectedToday()) return 0;
    for (int day = 1; day <= DailyLayer::kDays; ++day)
        if (layer.dayIcon(day)->runningActions() > 0) return day;
    // The calendar says a day is due but no icon pulses. The value matches no expected day and not
    // 0 either, so such a mismatch fails the caller's comparison.
    return -1;
}

// The label on a day's icon that says what it pays ("+50").
std::string shownReward(const eng::Node& icon) {
    // Looks at the icon's direct children and takes the first label that starts with a plus sign.
    // The null and empty checks must come before front(), which is undefined on an empty string.
    for (const auto& c : icon.children())
        if (c->text() && !c->text()->empty() && c->text()->front() == '+') return *c->text();
    // An icon with no such label gives an empty string, which cannot equal "+50" and so fails the
    // comparison in the test.
    return "";
}

// The design's amounts, stated here and not read from the code: each day pays them, and its
// icon says what it pays.
TEST(DailyRewards, EachDayPaysTheDesignsAmountAndItsIconSaysSo) {
    // Sized by kDays, so a longer calendar leaves zeros at the end and a shorter one does not
    // compile.
    constexpr int kDesign[DailyLayer::kDays] = {50, 50, 100, 100, 150, 150, 300};
    for (int day = 1; day <= DailyLayer::kDays; ++day) {
        SCOPED_TRACE(day);
        // A new harness per day keeps the passes independent: stars and claims of one day cannot
        // reach the next.
        HarnessOptions o;
        o.clock = M + kEvening;
        Harness h(o);
        // Builds a run without gaps in which today is the given day. For day 3 the run began on D
        // - 2 and two days are collected, so D is the third day and is still open.
        h.set({{"daily_run_start_day", D - (day - 1)}, {"daily_days_collected", day - 1}});
        auto layer = DailyLayer::create(h.engine());
        h.show(layer, 800);
        h.run(0.6f);
        // Stops here on a mismatch, because the tap below would then claim another day, or none,
        // and the amounts would say nothing.
        ASSERT_EQ(claimableDay(*layer), day);
        const std::string shown = shownReward(*layer->dayIcon(day));
        // Read before the tap, so the payment is measured as a difference and does not depend on
        // the starting balance.
        const int stars = h.store().getInt("star");
        h.tapNode(*layer->claimButton());
        ASSERT_EQ(h.store().getInt("daily_days_collected"), day);
        const int paid = h.store().getInt("star") - stars;
        EXPECT_EQ(paid, kDesign[day - 1]);
        // The label is compared with what was really paid, not with the table, so text and payment
        // cannot drift apart unnoticed. For day 3 that is "+100".
        EXPECT_EQ(shown, "+" + std::to_string(paid));
    }
}

// One saved run and one clock time, with what the calendar must show and store once it has opened.
// Nothing is claimed, so startAfter and daysAfter differ from the input just where opening starts
// the run afresh.
struct Opening {
    const char* name;
    int startDay;  // "daily_run_start_day"
    int days;      // "daily_days_collected"
    int64_t now;
    bool collected;
    int startAfter;
    int daysAfter;
};

// Carries no state; it exists so that the table below can feed its rows to the test.
class DailyOpening : public ::testing::TestWithParam<Opening> {};

// Opens the calendar on a saved profile without touching it, then checks both the stored run and
// the look of the seven days, which have to agree with each other.
TEST_P(DailyOpening, SettlesTheRun) {
    const Opening& c = GetParam();
    HarnessOptions o;
    o.clock = c.now;
    Harness h(o);
    // The profile is written before the layer is created, so the checks see what opening makes of
    // it.
    h.set({{"daily_run_start_day", c.startDay}, {"daily_days_collected", c.days}});
    auto layer = DailyLayer::create(h.engine());
    h.show(layer, 800);
    EXPECT_EQ(layer->collectedToday(), c.collected);
    EXPECT_EQ(h.store().getInt("daily_run_start_day"), c.startAfter);
    EXPECT_EQ(h.store().getInt("daily_days_collected"), c.daysAfter);
    // The countdown takes the place of an offer: it is visible once today is collected and hidden
    // while a claim is waiting.
    EXPECT_EQ(layer->countdown()->opacity(), c.collected ? 255 : 0);
    EXPECT_EQ(layer->claimButton()->color(),
              c.collected ? (eng::Color3{0x66, 0x66, 0x66}) : (eng::Color3{0x00, 0xa7, 0xde}));
    // Sorts the days into three states. With one day collected and today open, day 1 has its check
    // mark, day 2 is white and pulses, and days 3 to 7 are grey. Once today is claimed no day is
    // open, so the next one stays grey until tomorrow.
    for (int day = 1; day <= DailyLayer::kDays; ++day) {
        bool checked = day <= c.daysAfter;
        EXPECT_EQ(layer->checkMark(day)->opacity(), checked ? 255 : 0) << c.name << day;
        // The open day is the one straight after the collected ones. With seven collected it would
        // be day 8, which the loop does not reach.
        bool open = !c.collected && day == c.daysAfter + 1;
        bool grey = !checked && !open;
        EXPECT_EQ(layer->dayIcon(day)->color(),
                  grey ? (eng::Color3{164, 164, 164}) : eng::Color3::white())
            << c.name << day;
        EXPECT_EQ(layer->dayIcon(day)->runningActions() > 0, open) << c.name << day;
    }
}

// Compare today minus the start day with the days collected. Equal means the next day is due:
// start D - 1, one collected, now D offers day 2. One more collected than that means today is
// claimed. Fewer means a missed day, and the run restarts at D with 0. A full calendar, with seven
// or more collected and the seventh day past, restarts as well. A start day in the future counts
// as collected and is left as stored, so turning the clock back earns nothing and loses nothing.
INSTANTIATE_TEST_SUITE_P(
    Calendar, DailyOpening,
    ::testing::Values(Opening{"first", D, 0, M + kEvening, false, D, 0},
                      Opening{"noRunYet", 0, 0, M + kEvening, false, D, 0},
                      Opening{"lastSecondOfTheClaimDay", D - 1, 1, M - 1, true, D - 1, 1},
                      Opening{"midnightBeginsTheNextDay", D - 1, 1, M, false, D - 1, 1},
                      Opening{"claimedToday", D - 1, 2, M + kEvening, true, D - 1, 2},
                      Opening{"missedADay", D - 3, 1, M + kEvening, false, D, 0},
                      Opening{"afterSeventh", D - 7, 7, M + kEvening, false, D, 0},
                      Opening{"onSeventhDay", D - 6, 7, M + kEvening, true, D - 6, 7},
                      Opening{"clockWentBack", D + 2, 1, M + kEvening, true, D + 2, 1},
                      Opening{"moreDaysThanTheCalendar", D - 9, 9, M + kEvening, false, D, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DailyCountdown, CountsToTheNextLocalMidnightWithPaddedFields) {
    HarnessOptions o;
    // 61 seconds before the next midnight, so that minutes and seconds both need a leading zero.
    // The hours are not padded, and the trailing space is part of the text.
    o.clock = M + kDay - 61;
    Harness h(o);
    // A run that began today with one day collected: today is claimed, so the countdown is what
    // the player sees.
    h.set({{"daily_run_start_day", D}, {"daily_days_collected", 1}});
    auto layer = DailyLayer::create(h.engine());
    h.show(layer, 800);
    EXPECT_EQ(layer->countdown()->string(), "Reward in 0:01:01 ");
    h.run(1.0f);
    EXPECT_EQ(layer->countdown()->string(), "Reward in 0:01:00 ");
    // 60 of the 61 seconds have now passed. Stopping one second short keeps the test on the same
    // date, before a new day is offered.
    h.run(59.0f);
    EXPECT_EQ(layer->countdown()->string(), "Reward in 0:00:01 ");
}

// A calendar with day 1 waiting to be claimed and a balance of 10 stars, so a payment of 50 shows
// as 60 and a second one would show as 110.
struct DailyClaim : ::testing::Test {
    // The clock has to be in the options before the harness is constructed, so a lambda called on
    // the spot builds them inside the member's initializer.
    Harness h{[] {
        HarnessOptions o;
        o.clock = M + kEvening;
        return o;
    }()};
    // The test's own reference keeps the layer alive after the screen has closed, so its state can
    // still be read.
    std::shared_ptr<DailyLayer> layer;
    void SetUp() override {
        h.set({{"daily_run_start_day", D}, {"daily_days_collected", 0}, {"star", 10}});
        layer = DailyLayer::create(h.engine());
        h.show(layer, 800);
        h.run(0.3f);
    }
    // A closed layer has been taken out of the scene and has no parent. The layer must have been
    // shown first, since one not yet added has no parent either.
    bool open_now() const { return layer->parent() != nullptr; }
};

TEST_F(DailyClaim, ClaimingDayOnePaysFiftyAndLocksInputForTheAnimation) {
    h.tapNode(*layer->claimButton());
    // The stars and the day are stored as soon as the tap ends, before the animation has run.
    // Leaving during the animation therefore cannot lose the reward.
    EXPECT_EQ(h.store().getInt("star"), 60);
    EXPECT_EQ(h.store().getInt("daily_days_collected"), 1);
    EXPECT_EQ(layer->checkMark(1)->opacity(), 255);
    EXPECT_EQ(layer->claimButton()->color(), (eng::Color3{0x66, 0x66, 0x66}));
    EXPECT_TRUE(layer->inputLocked());

    h.tapNode(*layer->closeButton());  // taken and ignored
    EXPECT_TRUE(open_now());
    // Longer than the claim animation. Input is free again afterwards, and the ribbon and the
    // come-back text have finished fading in.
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

TEST_F(DailyClaim, SlidingOffTheClaimCancelsItAndKeepsTheButtonBlueUnderItsLabel) {
    eng::Vec2 p = layer->claimButton()->worldPosition();
    h.begin(p);
    EXPECT_EQ(layer->pressed(), "btn_claim");
    // The finger moves off the button while still down. Pressing has named the button as the
    // target, but the claim needs the release to happen on it.
    h.move({p.x + 100, p.y});
    h.run(0.2f);
    EXPECT_EQ(layer->claimButton()->color(), (eng::Color3{0x00, 0xa7, 0xde}));
    // Makes sure that the label is the button's one child before index 0 is read below; a further
    // child would make that index ambiguous.
    ASSERT_EQ(layer->claimButton()->children().size(), 1u);
    EXPECT_EQ(layer->claimButton()->children()[0]->opacity(), 255);
    h.end({p.x + 100, p.y});
    EXPECT_EQ(h.store().getInt("star"), 10);
    EXPECT_EQ(h.store().getInt("daily_days_collected"), 0);
    EXPECT_TRUE(open_now());
    // The cancelled press must leave nothing behind that blocks the next one.
    h.tapNode(*layer->claimButton());  // still a working claim
    EXPECT_EQ(h.store().getInt("star"), 60);
}

TEST_F(DailyClaim, ATapOutsideThePanelClosesAndOneOnItsEmptyAreaDoesNothing) {
    eng::Vec2 panel = layer->panel()->worldPosition();
    h.tap({panel.x - 60, panel.y + 60});  // on the panel, away from every control
    EXPECT_TRUE(open_now());
    // Above the panel's upper edge. The first tap, 60 to the left and 60 up from the panel's
    // position, is still inside it.
    h.tap({panel.x, panel.y + 150});
    EXPECT_FALSE(open_now());
}

TEST(DailyCloseButton, StandsWhollyInsideTheVisibleAreaOnEveryFrame) {
    // Frames from 3:4 (1200 x 1600) to 9:20 (1440 x 3200). The visible area differs in shape
    // between them, so a fixed position that fits one could hang over the edge of another.
    for (auto [w, hgt] :
         {std::pair{1080, 1920}, {1080, 2340}, {720, 1280}, {1440, 3200}, {1200, 1600}}) {
        Harness h;
        // The order matters: the frame size first, then the view set up for it, then the layer,
        // which is laid out in the visible area it finds.
        h.engine().director().setFrameSize(float(w), float(hgt));
        shell::configureView(h.engine().director());
        auto layer = DailyLayer::create(h.engine());
        h.show(layer, 800);
        const eng::Sprite& b = *layer->closeButton();
        // The button's position is taken as its middle, so half its scaled width reaches its right
        // edge.
        float right = b.worldPosition().x + 0.5f * b.contentSize().width * b.scaleX();
        float edge = layer->visibleOrigin().x + layer->visibleSize().width;
        EXPECT_LE(right, edge + 0.01f) << w << "x" << hgt;
        float cx = layer->visibleOrigin().x + layer->visibleSize().width / 2;
        // Keeps the first check from being met by a button moved towards the middle of the screen.
        EXPECT_GE(b.worldPosition().x, cx + 75) << w << "x" << hgt;  // still in the corner
    }
}

// --- a player's days: launches, the calendar and the login count ------------------------

// Seconds since 1970 of a local wall-clock time in `zone`.
int64_t localEpoch(const std::string& zone, int y, int mo, int d, int hh, int mm, int ss) {
    // The C library converts local time by the process-wide TZ variable, so this function swaps it
    // and puts it back. The text is copied because setenv may invalidate the pointer from getenv;
    // after that the pointer is used only to tell whether TZ was set.
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", zone.c_str(), 1);
    // Makes the C library take up the changed TZ before mktime uses it.
    tzset();
    std::tm t{};
    // The tm fields count years from 1900 and months from 0: January 2027 is 127 and 0.
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = hh;
    t.tm_min = mm;
    t.tm_sec = ss;
    // Lets mktime find out whether daylight saving applies. A time inside the repeated autumn hour
    // would be ambiguous; the launches below stay clear of that hour.
    t.tm_isdst = -1;
    int64_t e = std::mktime(&t);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // Needed a second time, or later conversions would still use the borrowed zone.
    tzset();
    return e;
}

// One start of the app with what the player should see. The launches of a list share one profile,
// so the expected values build on the claims and logins of the rows above them.
struct Launch {
    const char* what;
    int y, mo, d, hh, mm, ss;  // local time of the launch
    // Frames move the clock, so a launch at 23:59:50 kept open for 12 seconds is checked on the
    // following date.
    float keepOpen;            // seconds the screen stays open before the checks
    int claimable;             // the day offered (0: none)
    const char* countdown;
    int logins;                  // "consecutive_login" after start-up
    bool claim = true;           // claim what is offered, then close
    const char* zone = nullptr;  // the device's zone at this launch, when it moved
};

struct Days {
    const char* name;
    const char* zone;
    std::vector<Launch> launches;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case in
// place of its raw bytes. It must stay in the namespace of Days.
void PrintTo(const Days& d, std::ostream* os) {
    *os << d.name;
}

class PlayerDays : public ::testing::TestWithParam<Days> {};

TEST_P(PlayerDays, EachLaunchOffersTheRightDayAndCountsTheLogin) {
    const Days& days = GetParam();
    HarnessOptions o;
    o.timeZone = days.zone;
    // One harness for the whole list: the store carries the run and the login count from launch to
    // launch, as a device would.
    Harness h(o);
    for (const Launch& l : days.launches) {
        const char* zone = l.zone ? l.zone : days.zone;
        int64_t now = localEpoch(zone, l.y, l.mo, l.d, l.hh, l.mm, l.ss);
        // Zone and time are set anew at each launch, so the seconds spent in the previous one do
        // not add up. The zone given to localEpoch must be the same one, or the clock would show
        // another wall time than the row states.
        h.engine().clock().setTimeZone(zone);
        h.engine().clock().setFixed(now);
        // Start-up counts the login before the calendar opens. The test keeps this order because
        // both work on the same profile.
        shell::dailyLoginBookkeeping(h.store(), h.engine().clock(), now);
        h.store().flush();
        auto layer = DailyLayer::create(h.engine());
        ASSERT_NE(layer, nullptr);
        // Added directly and not through show, which would run a frame of its own. The time that
        // passes before the checks is then keepOpen alone.
        h.scene().addChild(layer, 800);
        h.run(l.keepOpen);
        SCOPED_TRACE(l.what);
        EXPECT_EQ(claimableDay(*layer), l.claimable);
        // The text is checked also while a claim is waiting and the countdown is hidden. It counts
        // real time to the next local midnight: 00:30 gives 22:30:00 on a 23-hour day and 24:30:00
        // on a 25-hour day.
        EXPECT_EQ(layer->countdown()->string(), std::string("Reward in ") + l.countdown + " ");
        // Counted at start-up and not while the screen stays open: the launch that is left open
        // over midnight still shows 10, and the one reopened that night shows 11.
        EXPECT_EQ(h.store().getInt("consecutive_login"), l.logins);
        if (l.claim && l.claimable > 0) {
            int stars = h.store().getInt("star");
            h.tapNode(*layer->claimButton());
            EXPECT_EQ(h.store().getInt("daily_days_collected"), l.claimable);
            EXPECT_EQ(h.store().getInt("star") - stars,
                      DailyLayer::kRewards[size_t(l.claimable - 1)])
                << "what the day pays is checked against the design in DailyRewards";
            // Outlasts the claim animation and its input lock before the screen is closed.
            h.run(2.6f);
        }
        // Closes the calendar without a tap and runs a frame, so the next launch does not find an
        // old calendar in the scene.
        layer->close_layer();
        h.frame();
    }
}

// The calendar wraps after seven days while the logins go on: the eighth day in a row offers day 1
// with 8 logins. A skipped date sets both back to 1. Moving the clock from 20 to 15 January offers
// nothing and keeps 9 logins, and on 21 January the run continues with day 3 and login 10.
INSTANTIATE_TEST_SUITE_P(
    Calendar, PlayerDays,
    ::testing::Values(
        Days{"runsGapsAndTheEighthDay",
             "Europe/Berlin",
             {
                 {"first launch", 2027, 1, 4, 10, 0, 0, 0, 1, "14:00:00", 1},
                 {"same day again", 2027, 1, 4, 20, 0, 0, 0, 0, "4:00:00", 1},
                 {"next day, just before midnight", 2027, 1, 5, 23, 59, 59, 0, 2, "0:00:01", 2},
                 {"just after midnight", 2027, 1, 6, 0, 0, 1, 0, 3, "23:59:59", 3},
                 {"a gap of one day", 2027, 1, 8, 12, 0, 0, 0, 1, "12:00:00", 1},
                 {"the next day", 2027, 1, 9, 12, 0, 0, 0, 2, "12:00:00", 2},
                 {"a gap of two days", 2027, 1, 12, 12, 0, 0, 0, 1, "12:00:00", 1},
                 {"day 2", 2027, 1, 13, 9, 0, 0, 0, 2, "15:00:00", 2},
                 {"day 3", 2027, 1, 14, 9, 0, 0, 0, 3, "15:00:00", 3},
                 {"day 4", 2027, 1, 15, 9, 0, 0, 0, 4, "15:00:00", 4},
                 {"day 5", 2027, 1, 16, 9, 0, 0, 0, 5, "15:00:00", 5},
                 {"day 6", 2027, 1, 17, 9, 0, 0, 0, 6, "15:00:00", 6},
                 {"day 7", 2027, 1, 18, 9, 0, 0, 0, 7, "15:00:00", 7},
                 {"the eighth day starts again", 2027, 1, 19, 9, 0, 0, 0, 1, "15:00:00", 8},
                 {"and the logins go on", 2027, 1, 20, 9, 0, 0, 0, 2, "15:00:00", 9},
                 {"the clock moves back", 2027, 1, 15, 12, 0, 0, 0, 0, "12:00:00", 9},
                 {"back on the claim day", 2027, 1, 20, 18, 0, 0, 0, 0, "6:00:00", 9},
                 {"the day after", 2027, 1, 21, 8, 0, 0, 0, 3, "16:00:00", 10},
                 {"left open over midnight", 2027, 1, 21, 23, 59, 50, 12, 4, "23:59:59", 10},
                 {"reopened that night", 2027, 1, 22, 0, 5, 0, 0, 0, "23:55:00", 11},
             }},
        Days{"berlinAutumnNight",
             "Europe/Berlin",
             {
                 {"the day before", 2027, 10, 30, 10, 0, 0, 0, 1, "14:00:00", 1},
                 {"late on the 25-hour day", 2027, 10, 31, 23, 30, 0, 0, 2, "0:30:00", 2},
                 {"early next day", 2027, 11, 1, 0, 30, 0, 0, 3, "23:30:00", 3},
             }},
        Days{"berlinSpringNight",
             "Europe/Berlin",
             {
                 {"the evening before", 2026, 3, 28, 22, 0, 0, 0, 1, "2:00:00", 1},
                 {"just into the 23-hour day", 2026, 3, 29, 0, 30, 0, 0, 2, "22:30:00", 2},
                 {"its last half hour", 2026, 3, 29, 23, 30, 0, 0, 0, "0:30:00", 2},
                 {"the next day", 2026, 3, 30, 0, 10, 0, 0, 3, "23:50:00", 3},
             }},
        Days{"newYorkSpringNight",
             "America/New_York",
             {
                 {"the night before", 2027, 3, 13, 23, 0, 0, 0, 1, "1:00:00", 1},
                 {"just into the 23-hour day", 2027, 3, 14, 0, 30, 0, 0, 2, "22:30:00", 2},
                 {"after the change", 2027, 3, 14, 4, 0, 0, 0, 0, "20:00:00", 2},
             }},
        // The player travels: each launch counts by the date on the device where it is.
        Days{"sameDateInTwoZones",
             "Asia/Tokyo",
             {
                 {"Tokyo, the evening of the 10th", 2027, 9, 10, 20, 0, 0, 0, 1, "4:00:00", 1},
                 {"New York, the evening of the 10th", 2027, 9, 10, 20, 0, 0, 0, 0, "4:00:00", 1,
                  true, "America/New_York"},
             }},
        Days{"nextDateInAnotherZone",
             "Asia/Tokyo",
             {
                 {"Tokyo, the evening of the 10th", 2027, 9, 10, 20, 0, 0, 0, 1, "4:00:00", 1},
                 {"New York, the evening of the 11th", 2027, 9, 11, 20, 0, 0, 0, 2, "4:00:00", 2,
                  true, "America/New_York"},
                 {"Tokyo again, the 12th", 2027, 9, 12, 20, 0, 0, 0, 3, "4:00:00", 3},
             }},
        Days{"aZoneADayAhead",
             "Pacific/Honolulu",
             {
                 {"Honolulu, the 10th at 20:00", 2027, 9, 10, 20, 0, 0, 0, 1, "4:00:00", 1},
                 // Three hours later, but the 11th there.
                 {"Kiritimati, the 11th at 23:00", 2027, 9, 11, 23, 0, 0, 0, 2, "1:00:00", 2, true,
                  "Pacific/Kiritimati"},
                 // Two hours later again, back on the 11th: the same date.
                 {"back in Honolulu, the 11th at 01:00", 2027, 9, 11, 1, 0, 0, 0, 0, "23:00:00", 2},
                 {"Honolulu, the 12th", 2027, 9, 12, 9, 0, 0, 0, 3, "15:00:00", 3},
             }},
        Days{"newYorkAutumnNight",
             "America/New_York",
             {
                 {"the day before", 2027, 11, 6, 12, 0, 0, 0, 1, "12:00:00", 1},
                 {"just into the 25-hour day", 2027, 11, 7, 0, 30, 0, 0, 2, "24:30:00", 2},
                 {"its last half hour", 2027, 11, 7, 23, 30, 0, 0, 0, "0:30:00", 2},
                 {"just after midnight", 2027, 11, 8, 0, 0, 1, 0, 3, "23:59:59", 3},
             }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- profiles from before the run of claims had its own record --------------------------

struct OldProfile {
    const char* name;
    // The base is a time in seconds, unlike the run's start day, which is a day number. The test's
    // job is to see the one turned into the other.
    int baseDay;      // "daily_basetime" as the local midnight of D + baseDay
    int collected;    // "daily_days_collected"
    int logins;       // "consecutive_login"
    int claimable;    // the day offered at D 12:00 after start-up
    int loginsAfter;  // "consecutive_login" after that start-up
};

class OldProfiles : public ::testing::TestWithParam<OldProfile> {};

// These profiles have no start day of a run, so it has to be worked out from the older keys.
// Start-up runs before the calendar opens, and the expected values are the outcome of both.
TEST_P(OldProfiles, KeepTheirRunAndTheirLoginCount) {
    const OldProfile& c = GetParam();
    HarnessOptions o;
    o.clock = M + 12 * 3600;
    Harness h(o);
    // The seconds fit an int here: the largest base is M itself, 1798729200, below the limit of
    // 2147483647.
    h.set({{"daily_basetime", int(M + c.baseDay * kDay)},
           {"daily_days_collected", c.collected},
           {"consecutive_login", c.logins}});
    shell::dailyLoginBookkeeping(h.store(), h.engine().clock(), h.engine().clock().now());
    auto layer = DailyLayer::create(h.engine());
    h.show(layer, 800);
    EXPECT_EQ(claimableDay(*layer), c.claimable);
    EXPECT_EQ(h.store().getInt("consecutive_login"), c.loginsAfter);
    // A start day is on record afterwards, so the next opening can go by it.
    EXPECT_NE(h.store().getInt("daily_run_start_day"), 0);
}

// For midRun, a base three days back and 3 logins put the last counted login on yesterday (-3 + 3
// - 1 = -1), so today makes 4. For claimedToday the same sum gives 0, today, and the count stays
// at 3. For baseMovedByTheCalendar it gives 6, a day still to come, yet the count moves on from 8
// to 9.
INSTANTIATE_TEST_SUITE_P(Calendar, OldProfiles,
                         ::testing::Values(
                             // Three days claimed from a base three days back, launched each day.
                             OldProfile{"midRun", -3, 3, 3, 4, 4},
                             // Claimed today already.
                             OldProfile{"claimedToday", -2, 3, 3, 0, 3},
                             // Start-up moved the shared base to today after missed launches: five
                             // claims then looked days away. The run goes on today.
                             OldProfile{"baseMovedByTheLoginCount", 0, 5, 1, 6, 1},
                             // The calendar restarted on day 8 and moved the base while the count
                             // was 8: the count goes on instead of standing still for a week.
                             OldProfile{"baseMovedByTheCalendar", -1, 1, 8, 2, 9},
                             OldProfile{"neverOpened", -4, 0, 5, 1, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
