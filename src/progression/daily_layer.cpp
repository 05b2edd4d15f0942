/*
 * Runs a seven-day reward calendar on top of two stored numbers, the day the run started and the
 * days claimed in it. Opening the screen settles those against today's local date, builds the
 * nodes, then paints them from the settled state. A once-a-second timer updates the countdown and
 * repeats the settling and painting when the date changes. Claiming pays the stars, saves at once
 * and locks input until its animation ends; touches, the back key and the timer's settling all
 * respect that lock.
 */
#include "progression/daily_layer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/action.h"
#include "platform/log.h"
#include "progression/ui.h"
#include "shell/daily_calendar.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
using screen::text_of;
namespace act = eng::act;

namespace {
constexpr eng::Color3 kPressed{192, 192, 192};
constexpr eng::Color3 kLockedGrey{164, 164, 164};

// Where each day's icon sits; what it pays (and says) is DailyLayer::kRewards.
struct DayPlace {
    const char* icon;
    float dx, dy;
};
// Offsets from the visible centre, indexed by day - 1: four icons in the upper row and three
// below. Day 5 is entry 4, at (-40, 0).
constexpr DayPlace kPlaces[DailyLayer::kDays] = {
    {"daily_icon1.png", -60, 45}, {"daily_icon1.png", -20, 45}, {"daily_icon1.png", 20, 45},
    {"daily_icon1.png", 60, 45},  {"daily_icon2.png", -40, 0},  {"daily_icon2.png", 0, 0},
    {"daily_icon3.png", 40, 0},
};

// The two factors are reciprocals (1.05 * 0.952381 is about 1), so each cycle ends at the scale it
// began with. A pair that did not cancel would make the button grow or shrink with every repeat.
eng::ActionPtr breathing() {
    return act::repeatForever(
        act::sequence({act::easeSineInOut(act::scaleBy(1.0f, 1.05f, 0.952381f)),
                       act::easeSineInOut(act::scaleBy(1.0f, 0.952381f, 1.05f))}));
}
}  // namespace

DailyLayer::DailyLayer(eng::Engine& engine)
    : eng::Layer(engine), engine_(engine), query_(make_daily_query(*this)) {}

std::shared_ptr<DailyLayer> DailyLayer::create(eng::Engine& engine) {
    auto layer = std::make_shared<DailyLayer>(engine);
    if (!layer->init()) return nullptr;
    return layer;
}

std::string DailyLayer::countdownText(eng::Engine& engine, int64_t epoch) {
    long r = long(daily::seconds_to_next_day(engine.clock(), epoch));
    char time[32];
    // Hours are not padded, minutes and seconds are: 3725 seconds gives "1:02:05".
    std::snprintf(time, sizeof time, "%ld:%02ld:%02ld", r / 3600, (r / 60) % 60, r % 60);
    // The language's sentence holds the time where its "%s" is (put in by hand: a text of
    // the language file is never a format); a file without it gets the English one.
    std::string text = screen::text_of(engine, "lb_reward_in");
    size_t at = text.find("%s");
    if (at == std::string::npos) {
        text = "Reward in %s ";
        at = text.find("%s");
    }
    // The 2 is the length of "%s"; only the first occurrence is replaced.
    return text.replace(at, 2, time);
}

bool DailyLayer::init() {
    listener_ = progression::listenForTouches(
        *this, 1, press_,
        {[this](const eng::Touch& t) { on_began(t); }, [this](const eng::Touch& t) { on_moved(t); },
         [this](const eng::Touch& t) { on_ended(t); }});

    visible_ = visibleSize();
    Vec2 c = visibleCenter();
    cx_ = c.x;
    cy_ = c.y;

    int64_t now = engine_.clock().now();
    eng::logDebug("timestamp: %li", long(now));
    eng::logDebug("timesnow: %i", engine_.clock().local(now).hour);
    // Settling comes before building, since build_elements reads collected_today_ for the
    // countdown. show_run has to come after building, because it works on the icons, checks and
    // buttons made there.
    settle_run(now);

    build_elements();
    schedule(
        "next_daily_counter", [this](float dt) { next_daily_counter(dt); }, 1.0f);
    show_run();

    // At (cx + 80, cy + 100), drawn whole: on a narrow screen it moves in from the edge.
    close_button_ = screen::image(engine_, "b_close.png", {cx_ + 80, cy_ + 100}, 0.6f);
    float rightEdge = visibleOrigin().x + visible_.width;
    // Half the width as drawn at scale 0.6. A picture 40 units wide gives 12, so with the right
    // edge 85 units from the centre the button sits at cx_ + 73 instead of cx_ + 80.
    float halfWidth = 0.5f * 0.6f * close_button_->contentSize().width;
    close_button_->setPosition(std::min(cx_ + 80, rightEdge - halfWidth), cy_ + 100);
    addChild(close_button_, 110);
    // Lies above everything else and fades away in 0.2 seconds, which makes the calendar fade in.
    auto cover = screen::image(engine_, "alert_view_back.png",
                               {visible_.width / 2, visible_.height / 2}, 200);
    addChild(cover, 4000);
    cover->runAction(act::fadeTo(0.2f, 0));
    return true;
}

// Where today falls in the run of claims: already claimed (or the clock went back), due,
// or past the run (a missed day, or the day after the seventh claim), which restarts it.
void DailyLayer::settle_run(int64_t now) {
    auto& store = engine_.store();
    run_start_day_ = store.getInt(profile::kDailyRunStartDay);
    days_collected_ = store.getInt(profile::kDailyDaysCollected);
    // Remembered so that next_daily_counter can tell when the local date has moved on.
    settled_day_ = daily::local_day(engine_.clock(), now);
    daily::Today today = daily::claim_state(settled_day_, run_start_day_, days_collected_);
    collected_today_ = today == daily::Today::Collected ? 1 : 0;
    // The members and the store are reset together. days_collected_ is also the index of the next
    // day to claim, so a finished run left at 7 would point past the last icon and reward.
    if (today == daily::Today::Restart) {
        run_start_day_ = settled_day_;
        days_collected_ = 0;
        store.setInt(profile::kDailyRunStartDay, int(run_start_day_));
        store.setInt(profile::kDailyDaysCollected, 0);
        store.flush();
    }
}

// The calendar as the settled run has it: check marks of the claimed days, the due day's
// icon pulsing, the claim button and the countdown.
void DailyLayer::show_run() {
    // show_run can run again while the screen is open, so each icon first loses its old pulse and
    // returns to its base scale. With 3 days collected, days 1 to 3 are white and checked, and the
    // rest are grey until the due day is lit below.
    for (int day = 1; day <= kDays; ++day) {
        auto& icon = icons_[size_t(day - 1)];
        bool claimed = days_collected_ >= day;
        checks_[size_t(day - 1)]->setOpacity(claimed ? 255 : 0);
        icon->stopAllActions();
        icon->setScale(0.5f);
        icon->setColor(claimed ? eng::Color3::white() : kLockedGrey);
    }
    if (!collected_today_) {
        // The count of claimed days doubles as the due day's index: 3 claimed means index 3, which
        // is day 4.
        auto& icon = icons_[size_t(days_collected_)];
        icon->setColor(eng::Color3::white());
        icon->runAction(
            act::repeatForever(act::sequence({act::easeSineInOut(act::scaleTo(0.5f, 0.55f)),
                                              act::easeSineInOut(act::scaleTo(0.5f, 0.5f))})));
    }
    show_claim_button();
    countdown_->setOpacity(collected_today_ ? 255 : 0);
}

void DailyLayer::show_claim_button() {
    // Breathing scales relative to the current size, so the old action is stopped and the scale
    // reset before a new one starts. Otherwise a restart in mid-breath would keep that moment's
    // distortion.
    claim_button_->stopAllActions();
    claim_button_->setScale(1, 0.8f);
    if (collected_today_) {
        claim_button_->setColor(hx("666666"));
    } else {
        claim_button_->setColor(hx("00a7de"));
        claim_button_->runAction(breathing());
    }
}

void DailyLayer::build_elements() {
    auto backdrop = screen::image(engine_, "alert_view_back.png", {cx_, cy_}, 200);
    backdrop->setOpacity(196);
    addChild(backdrop, -100);

    panel_ = screen::image(engine_, "background_solid.png", {cx_, cy_ + 10});
    panel_->setColor(hx("191919"));
    panel_->setScale(0.9f, 0.75f);
    addChild(panel_, 2);
    // As a child of the panel the border takes on its scale, so 1.025 and 1.02 are measured
    // against the panel and leave a thin rim around it.
    auto border = screen::image(engine_, "background_solid.png", screen::middle_of(*panel_));
    border->setColor(hx("444444"));
    border->setScale(1.025f, 1.02f);
    panel_->addChild(border, -1);

    auto title = screen::label(engine_, text_of(engine(), "lb_daily_rewards"), "HelveticaNeue-Bold",
                               12, {cx_, cy_ + 82});
    title->setColor(hx("ffffff"));
    addChild(title, 10);

    // Starts invisible and below the panel in z-order; claim() fades it in and lifts it by 20
    // units.
    ribbon_ = screen::image(engine_, "txt_gotreward.png", {cx_, cy_ + 100}, 1.3f);
    ribbon_->setOpacity(0);
    addChild(ribbon_, -10);
    eng::Size rs = ribbon_->contentSize();
    ribbon_text_ = screen::label(engine_, text_of(engine(), "lb_reward_collected"),
                                 "HelveticaNeue-Bold", 7, {rs.width / 2, rs.height / 2 + 2.5f});
    ribbon_text_->setColor(hx("000000"));
    ribbon_text_->setOpacity(0);
    ribbon_->addChild(ribbon_text_, 10);

    come_back_ = screen::label(engine_, text_of(engine(), "lb_come_back_tomorrow_for_more"),
                               "HelveticaNeue-Light", 8, {cx_, cy_ - 90});
    come_back_->setColor(eng::Color3::white());
    come_back_->setOpacity(0);
    addChild(come_back_, 10);

    for (int day = 1; day <= kDays; ++day) build_day(day);
    build_claim_button();

    countdown_ = screen::label(engine_, countdownText(engine_, engine_.clock().now()),
                               "HelveticaNeue-Medium", 6, {cx_, cy_ - 70});
    countdown_->setAnchor({0.5f, 0.5f});
    countdown_->setColor(eng::Color3::white());
    countdown_->setOpacity(collected_today_ ? 255 : 0);
    addChild(countdown_, 200);
}

// Takes days 1 to kDays. The texts and the check mark are children of the icon, so they pulse with
// it.
void DailyLayer::build_day(int day) {
    const DayPlace& place = kPlaces[day - 1];
    auto icon = screen::image(engine_, place.icon, {cx_ + place.dx, cy_ + place.dy}, 0.5f);
    addChild(icon, 200);
    icons_[size_t(day - 1)] = icon;

    auto dayText = screen::label(engine_, text_of(engine(), "lb_day" + std::to_string(day)),
                                 "HelveticaNeue-Bold", 10, {36, 63});
    icon->addChild(dayText, 10);
    // Read from the same table claim() pays from, so the amount shown is the amount paid: day 3
    // shows "+100".
    const std::string amount = "+" + std::to_string(kRewards[size_t(day - 1)]);
    auto reward = screen::label(engine_, amount, "KohinoorTelugu-Medium", 16, {34, 9});
    icon->addChild(reward, 10);

    // Its opacity and the icon's grey follow the run (show_run).
    auto check = screen::image(engine_, "daily_checkmark.png", {60, 25});
    icon->addChild(check, 100);
    checks_[size_t(day - 1)] = check;
}

void DailyLayer::build_claim_button() {
    // Its colour and breathing follow the run (show_run).
    claim_button_ = screen::image(engine_, "b_rectangle_rounded.png", {cx_, cy_ - 45});
    claim_button_->setScale(1, 0.8f);
    addChild(claim_button_, 200);
    auto text = screen::label(engine_, text_of(engine(), "lb_claim"), "HelveticaNeue-Bold", 9,
                              screen::middle_of(*claim_button_));
    // Undoes the button's vertical squeeze: 0.8 * 1.25 = 1, so the letters keep their proportions.
    text->setScale(1, 1.25f);
    claim_button_->addChild(text, 10);
}

void DailyLayer::next_daily_counter(float) {
    int64_t now = engine_.clock().now();
    countdown_->setString(countdownText(engine_, now));
    // A new local day began while the screen was open: settle the run again, so that the
    // day's reward can be claimed. A claim still animating waits for its end.
    if (input_lock_ || daily::local_day(engine_.clock(), now) == settled_day_) return;
    // Taken before settle_run overwrites the flag. The ribbon and the come-back line need hiding
    // only when the screen goes from claimed to due.
    bool wasCollected = collected_today_ != 0;
    settle_run(now);
    show_run();
    if (wasCollected && !collected_today_) {
        // A fade or move from the claim may still be running and would work against the reset, so
        // it is stopped first.
        ribbon_->stopAllActions();
        ribbon_->runAction(act::fadeTo(0.2f, 0));
        ribbon_->setPosition(cx_, cy_ + 100);
        ribbon_text_->stopAllActions();
        ribbon_text_->runAction(act::fadeTo(0.2f, 0));
        // This also drops a pending unlock at the end of the claim's sequence. That does no harm
        // here, because the lock check above has already returned while one is pending.
        come_back_->stopAllActions();
        come_back_->runAction(act::fadeTo(0.2f, 0));
    }
}

void DailyLayer::close_layer() {
    removeTouchListener(listener_);
    removeFromParent();
}

// Back closes the calendar as its close button does.
bool DailyLayer::onBack() {
    // While a claim is animating, back is answered with true but closes nothing.
    if (input_lock_ || close_button_->opacity() < 190) return true;
    // Keeps the layer alive after close_layer() takes it off its parent.
    auto self = ptr();
    screen::play_button_sound(engine_);
    close_layer();
    return true;
}

// --- touches -------------------------------------------------------------------------

void DailyLayer::on_began(const eng::Touch& t) {
    // A touch that begins during the lock leaves no name behind, so its release does nothing
    // either.
    if (input_lock_) return;
    Vec2 p = progression::localPoint(*this, t);
    if (screen::check_button_click(*close_button_, p) && close_button_->opacity() >= 190) {
        // The close button is not followed when the touch moves: it closes on release.
        press_.mark("btn_back");
        // mark() follows no control, so the colour is set by hand here and tinted back in
        // on_ended.
        close_button_->setColor(kPressed);
    } else if (!collected_today_ && screen::check_button_click(*claim_button_, p) &&
               claim_button_->opacity() >= 190) {
        // Sliding off gives the button back its own blue, under which its white label shows.
        press_.press("btn_claim", claim_button_, {kPressed, hx("00a7de"), 0.1f});
    } else if (!screen::check_button_click(*panel_, p)) {
        // A tap outside the panel closes the screen just like the close button. A tap inside it
        // that misses the controls is ignored.
        press_.mark("btn_back");
    }
}

void DailyLayer::on_moved(const eng::Touch& t) {
    // Only a press on the claim button can be lost this way; "btn_back" survives the move.
    press_.moved(progression::localPoint(*this, t));
}

void DailyLayer::on_ended(const eng::Touch&) {
    std::string was = press_.release();
    if (was == "btn_back") {
        close_button_->runAction(act::tintTo(0.1f, eng::Color3::white()));
        screen::play_button_sound(engine_);
        // Comes last because it detaches the layer.
        close_layer();
    } else if (was == "btn_claim") {
        claim();
    }
}

void DailyLayer::claim() {
    claim_button_->runAction(act::tintTo(0.1f, {102, 102, 102}));
    screen::play_button_sound(engine_);
    // Both flags are set before anything else can respond: one rules out a second claim today, the
    // other blocks touches, back and the timer's settling.
    collected_today_ = 1;
    input_lock_ = 1;

    // The day being claimed, counted from 1. With 2 days collected n is 3, and index 2 pays 100.
    // The member days_collected_ keeps its old value; settle_run reads the new one from the store
    // before another claim can be offered.
    int n = days_collected_ + 1;
    auto& icon = icons_[size_t(n - 1)];
    // Ends the endless pulse, which would otherwise compete with the easing back to 0.5.
    icon->stopAllActions();
    icon->runAction(act::easeSineInOut(act::scaleTo(0.5f, 0.5f)));
    auto& check = checks_[size_t(n - 1)];
    check->setScale(1.5f);
    check->setOpacity(255);
    check->runAction(act::easeSineOut(act::scaleTo(0.5f, 1.0f)));

    auto& store = engine_.store();
    // The day count and the stars are written together and flushed before the animation plays out,
    // so quitting in the middle loses neither.
    store.setInt(profile::kDailyDaysCollected, n);
    // Added in 64 bits and capped, so a balance near INT_MAX stays at that limit instead of
    // wrapping.
    store.setInt(profile::kStar,
                 static_cast<int>(std::min<int64_t>(
                     INT_MAX, int64_t{store.getInt(profile::kStar)} + kRewards[size_t(n - 1)])));
    store.flush();

    // The same grey the tint above ends on, since hex 66 is 102.
    claim_button_->setColor(hx("666666"));
    ribbon_->runAction(act::fadeTo(0.2f, 255));
    ribbon_->runAction(act::easeSineOut(act::moveTo(1.0f, {cx_, cy_ + 120})));
    ribbon_text_->runAction(act::fadeTo(0.1f, 255));
    // The lock lifts at the end of this sequence, 1.0 + 1.5 = 2.5 seconds after the claim.
    // Removing or stopping it without clearing input_lock_ would leave the screen deaf to touches
    // and back.
    come_back_->runAction(act::sequence({act::fadeTo(1.0f, 255), act::delay(1.5f),
                                         act::call([this](eng::Node*) { ask_for_permission(); })}));
}
