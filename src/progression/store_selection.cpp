// The customize screen's cell taps: selecting, buying with stars, the hint panel with its
// free try and unlock-now, and the spark rain that celebrates a purchase.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/action.h"
#include "platform/log.h"
#include "progression/store_layer.h"
#include "progression/ui.h"
#include "shell/catalogue.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using progression::put;
using screen::hx;
using screen::text_of;
namespace act = eng::act;

namespace {
// A flat price for any locked entry, whatever its own unlock_value; the button's label is built
// from the same constant.
constexpr int kUnlockNowPrice = 500;
// The panel's opacity doubles as its state: shown, close pressed, and parked below the screen. Any
// new fade on panel_ passes through these values, so it also changes the state.
constexpr int kOpen = 255, kClosing = 250, kClosed = 128;

// Scaling by a factor and then by its inverse brings the node back to its starting scale, so the
// endless loop does not drift. It has to be stopped before another pulse is started on the same
// node.
eng::ActionPtr pulse(float by, float seconds) {
    return act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(seconds, by)),
                                             act::easeSineInOut(act::scaleBy(seconds, 1 / by))}));
}

// 1.1 times 0.9090909 is 1, so the oval ends at the scale it had before the bounce.
eng::ActionPtr ovalBounce() {
    return act::sequence({act::easeSineInOut(act::scaleBy(0.1f, 1.1f)),
                          act::easeSineInOut(act::scaleBy(0.2f, 0.9090909f))});
}
}  // namespace

// --- the hint panel ------------------------------------------------------------------

void StoreLayer::add_hint_panel() {
    // Parked 1000 units below the centre until open_hint_panel slides it up. Its children use the
    // panel's own space, where (pw, ph) is the middle.
    panel_ = screen::image(engine_, "popup_back.png", {cx_, cy_ - 1000});
    panel_->setColor(hx("191919"));
    panel_->setOpacity(kClosed);
    addChild(panel_, 5000);
    eng::Size ps = panel_->contentSize();
    float pw = ps.width / 2, ph = ps.height / 2;

    // The same picture, slightly larger and placed behind the panel, shows as a pale rim around
    // it.
    auto plate = screen::image(engine_, "popup_back.png", {pw, ph});
    plate->setColor(hx("ffffff"));
    plate->setOpacity(225);
    plate->setScale(1.03f, 1.02f);
    panel_->addChild(plate, -1);

    // Only a picture: hint_panel_touch treats every point outside the two button areas as a close.
    auto closeMark = screen::image(engine_, "b_close.png", {pw + 53, ph + 76}, 0.7f);
    panel_->addChild(closeMark, 30);

    panel_ball_ = screen::frame(engine_, "ball0.png", {pw, ph + 50}, 0.65f);
    panel_->addChild(panel_ball_, 10);
    panel_ball_->runAction(pulse(1.05f, 1.0f));

    for (int s = 0; s < 5; ++s) {
        // Five swatches 13 units apart, from pw - 26 to pw + 26, centred where the ball stands.
        // They stay hidden until a theme is opened; a theme's sixth colour is not shown here.
        panel_swatches_[s] =
            screen::frame(engine_, "square.png", {pw - 26 + 13 * float(s), ph + 50});
        panel_swatches_[s]->setOpacity(0);
        panel_swatches_[s]->setScale(0.4f, 0.7f);
        panel_->addChild(panel_swatches_[s], 10);
    }

    auto heading = screen::label(engine_, text_of(engine(), "lb_to_unlock"), "HelveticaNeue-Medium",
                                 10, {pw, ph + 20});
    heading->setColor(hx("ffffff"));
    panel_->addChild(heading, 10);

    // The text is a placeholder that open_hint_panel replaces; the fixed 80 by 27 box keeps long
    // translations inside the panel.
    panel_desc_ = eng::Label::create(engine_, "desc here", "HelveticaNeue-Medium", 8, {80, 27},
                                     eng::HAlign::Center, eng::VAlign::Center);
    panel_desc_->setColor(hx("ffb400"));
    put(*panel_, panel_desc_, {pw, ph}, 10);

    panel_progress_ = screen::label(engine_, "20/500", "HelveticaNeue-Bold", 11, {pw, ph - 20});
    panel_progress_->setColor(hx("ffb400"));
    panel_->addChild(panel_progress_, 10);

    // Anchored at the left edge, like the fill laid over it, so that changing the fill's
    // horizontal scale makes it grow to the right only. The scale of 2 is the full length.
    auto barBack = screen::frame(engine_, "square.png", {pw - 30, ph - 35});
    barBack->setAnchor({0, 0.5f});
    barBack->setColor(hx("ffffff"));
    barBack->setScale(2, 0.36f);
    panel_->addChild(barBack, 5);
    panel_bar_fill_ = screen::frame(engine_, "square.png", {pw - 30, ph - 35});
    panel_bar_fill_->setAnchor({0, 0.5f});
    panel_bar_fill_->setColor(hx("00ff80"));
    panel_bar_fill_->setScale(0, 0.36f);
    panel_->addChild(panel_bar_fill_, 10);

    auto addButton = [&](const char* picture, const char* key, Vec2 at) {
        auto button = screen::image(engine_, picture, at, 0.8f);
        panel_->addChild(button, 10);
        eng::Size bs = button->contentSize();
        auto text = screen::label(engine_, text_of(engine(), key), "HelveticaNeue-Bold", 6,
                                  {bs.width / 2, bs.height / 2 - 8});
        // Leaves two units free on each side, so a long translation stays within the button.
        text->setMaxWidth(bs.width - 4);
        text->setColor(hx("ffffff"));
        button->addChild(text, 1);
        return button;
    };
    addButton("b_try.png", "lb_try", {pw - 26, ph - 58});
    auto unlock = addButton("b_unlocknow.png", "lb_unlock_now", {pw + 14, ph - 58});
    // The price beside the button's star.
    eng::Size us = unlock->contentSize();
    auto price = screen::label(engine_, std::to_string(kUnlockNowPrice), "HelveticaNeue-Bold", 8,
                               {us.width / 2 + 23.5f, us.height / 2 + 4.5f});
    price->setMaxWidth(14);
    price->setColor(hx("ffffff"));
    unlock->addChild(price, 1);

    // The panel's buttons are hit-tested against these, where the buttons stand once the
    // panel has arrived in the centre.
    try_area_ = screen::frame(engine_, "square.png", {cx_ - 26, cy_ - 58}, 0.8f);
    try_area_->setColor(hx("ffffff"));
    try_area_->setOpacity(1);
    addChild(try_area_, -1);
    unlock_area_ = screen::frame(engine_, "square.png", {cx_ + 14, cy_ - 58});
    unlock_area_->setColor(hx("ffffff"));
    unlock_area_->setOpacity(1);
    unlock_area_->setScale(1.6f, 0.8f);
    addChild(unlock_area_, -1);
}

// Expects select_entry to have stored the tapped index and refreshed stars_ first. The index is
// what unlock_now and check_try_skin_timer later act on.
void StoreLayer::open_hint_panel(Kind kind, int a) {
    hero& r = record(kind, a);
    panel_kind_ = kind;
    list(kind)->setTouchEnabled(false);
    lists_lowered_ = true;
    move_lists(0.01f, false);
    // The panel may still be closing: its slide and fades must not finish over this one.
    for (eng::Node* n :
         {static_cast<eng::Node*>(panel_.get()), static_cast<eng::Node*>(cover_.get()),
          static_cast<eng::Node*>(star_label_.get()), static_cast<eng::Node*>(star_icon_.get())})
        n->stopAllActions();
    cover_->runAction(act::fadeTo(0.2f, 255));

    // Set at once rather than faded, so the state reads open from here on, although the slide
    // takes another half second.
    panel_->setOpacity(kOpen);
    panel_->runAction(act::easeSineOut(act::moveTo(0.5f, {cx_, cy_})));

    if (kind == Kind::Balls) {
        panel_ball_->setOpacity(255);
        panel_ball_->setFrame(r.img);
        // The pulse scales relative to the current size. Stopping it and resetting the scale keeps
        // a reopened panel from starting in mid-pulse and stacking a second loop on the first.
        panel_ball_->stopAllActions();
        panel_ball_->setScale(0.65f);
        panel_ball_->setColor(hx("ffffff"));
        panel_ball_->runAction(pulse(1.05f, 1.0f));
        for (auto& s : panel_swatches_) s->setOpacity(0);
    } else {
        panel_ball_->setOpacity(0);
        // The cast holds because record() takes its entry from theme_records_ for this kind.
        const auto& colors = static_cast<theme&>(r).colors;
        for (int s = 0; s < 5; ++s) {
            panel_swatches_[s]->setOpacity(255);
            panel_swatches_[s]->setColor(colors[s]);
        }
    }
    star_label_->runAction(act::fadeTo(0.2f, 255));
    star_icon_->runAction(act::fadeTo(0.2f, 255));

    // A star-priced entry measures the balance against its price; the others use their own
    // progress towards the goal.
    int p = r.priced_in_stars ? stars_ : r.progress;
    char text[64];
    if (r.priced_in_stars) {
        // The translated sentence holds the price where its "%d" stands.
        std::string goal = text_of(engine(), "lb_collect_stars");
        size_t at = goal.find("%d");
        // Replaced as plain text, not used as a format, so a translation without the mark is shown
        // unchanged.
        if (at != std::string::npos) goal.replace(at, 2, std::to_string(r.unlock_value));
        panel_desc_->setString(goal);
    } else {
        panel_desc_->setString(r.desc);
    }
    std::snprintf(text, sizeof text, "%d/%d", p, r.unlock_value);
    panel_progress_->setString(text);
    // The fraction is stretched to the bar's full scale of 2: a fraction of 0.4 gives 0.8.
    panel_bar_fill_->setScale(2 * catalogue::progressFraction(p, r.unlock_value), 0.36f);
}

// The try area is tested first and wins if the two overlap. A tap elsewhere only marks the panel
// as closing and records the press; the slide out is left to close_hint_panel.
void StoreLayer::hint_panel_touch(Vec2 p) {
    if (screen::check_button_click(*try_area_, p)) {
        try_with_video();
    } else if (screen::check_button_click(*unlock_area_, p)) {
        unlock_now();
    } else {
        panel_->setOpacity(kClosing);
        press_.mark("hint_panel");
    }
}

// Nothing is granted here. Once the video is shown, the request is left in the stored mailbox, and
// check_try_skin_timer acts when that value has become kTrialClosed.
void StoreLayer::try_with_video() {
    rewarded::VideoRequest request;
    request.onShown = [this] {
        engine_.store().setInt(profile::kVideoContinue, profile::mailbox::kTrialAsked);
        engine_.store().flush();
    };
    if (rewarded::request_reward_video(engine_, request) == rewarded::VideoBranch::Loading)
        show_message(text_of(engine(), "lb_loading_video"));
}

void StoreLayer::unlock_now() {
    auto& store = engine_.store();
    // A video may have paid stars since the last counter refresh: spend the real balance.
    stars_ = store.getInt(profile::kStar);
    // Too few stars: nothing is stored or spent. Instead a reward video is prepared and the button
    // that offers stars for one fades in.
    if (stars_ < kUnlockNowPrice) {
        show_message(text_of(engine(), "lb_not_enough_stars"));
        rewarded::android_load_reward_ad(engine_);
        engine_.adPlugin().cache("rewardvideo");
        video_button_->runAction(act::fadeTo(0.2f, 255));
        return;
    }
    if (panel_kind_ == Kind::Balls) {
        // A ball's ownership is stored under its image name, a theme's under a numbered key.
        // Numbered keys and the stored selection count from 1, while the indexes here count from
        // 0.
        store.setInt(record(Kind::Balls, ball_index_).img, 1);
        store.setInt(profile::usedBall(ball_index_ + 1), 1);
        store.setInt(profile::kSelectedBall, ball_index_ + 1);
    } else {
        store.setInt(profile::unlockedTheme(theme_index_ + 1), 1);
        store.setInt(profile::usedTheme(theme_index_ + 1), 1);
        store.setInt(profile::kSelectedTheme, theme_index_ + 1);
    }
    // The payment is flushed together with the unlock and the selection. A balance of 620 becomes
    // 120. The records in memory stay as they are, since the screen is left right after.
    stars_ -= kUnlockNowPrice;
    store.setInt(profile::kStar, stars_);
    store.flush();
    leave_to_game();
}

void StoreLayer::close_hint_panel() {
    ball_list_->setTouchEnabled(true);
    theme_list_->setTouchEnabled(true);
    cover_->runAction(act::fadeTo(0.5f, 0));
    panel_->runAction(act::easeSineIn(act::moveTo(0.5f, {cx_, cy_ - 1000})));
    // Waits out the half-second slide before fading, so the state turns to closed only when the
    // panel is out of view. Reopening sooner must cancel this, which open_hint_panel does.
    panel_->runAction(act::sequence({act::delay(0.5f), act::fadeTo(0.1f, kClosed)}));
    lists_lowered_ = false;
    move_lists(0.2f, false);
    star_label_->runAction(act::fadeTo(0.1f, 0));
    star_icon_->runAction(act::fadeTo(0.1f, 0));
    // unlock_now may have just started fading the button in; stopping that keeps the two fades
    // from competing.
    video_button_->stopAllActions();
    video_button_->runAction(act::fadeTo(0.2f, 0));
    ball_index_ = 0;
    theme_index_ = 0;
}

// Polls the mailbox and does nothing until the trial video is reported closed.
void StoreLayer::check_try_skin_timer(float) {
    auto& store = engine_.store();
    if (store.getInt(profile::kVideoContinue) != profile::mailbox::kTrialClosed) return;
    // Cleared before leaving, so one video starts one trial.
    store.setInt(profile::kVideoContinue, profile::mailbox::kIdle);
    // Stored as 0-based indexes, unlike kSelectedBall and kSelectedTheme, which hold the index
    // plus one.
    store.setInt(profile::kOverideBall, ball_index_);
    store.setInt(profile::kOverideTheme, theme_index_);
    store.flush();
    // Stops this timer too, so that it cannot leave a second time.
    unscheduleAll();
    leave_to_game();
}

// --- cell taps -----------------------------------------------------------------------

StoreLayer::hero& StoreLayer::record(Kind kind, int a) {
    // No range check here: callers pass an index that select_entry has tested or that a loop
    // bounds. The reference is to the stored record, so changes through it last.
    if (kind == Kind::Balls) return ball_records_[size_t(a)];
    return theme_records_[size_t(a)];
}

int StoreLayer::record_count(Kind kind) const {
    return int(kind == Kind::Balls ? ball_records_.size() : theme_records_.size());
}

void StoreLayer::select_hero(int index) {
    select_entry(Kind::Balls, index);
}
void StoreLayer::select_theme(int index) {
    select_entry(Kind::Themes, index);
}

// Decides what a tap means: use an owned entry, buy one the balance covers, or explain a locked
// one. Ownership is tested first, so an owned entry is not charged again. A balance equal to the
// price is enough.
void StoreLayer::select_entry(Kind kind, int a) {
    if (a < 0 || a >= record_count(kind)) return;
    (kind == Kind::Balls ? ball_index_ : theme_index_) = a;
    // A video may have paid stars since the last counter refresh: price with the real
    // balance so that a purchase never writes the credit away.
    stars_ = engine_.store().getInt(profile::kStar);
    hero& r = record(kind, a);
    if (r.owned)
        select_owned(kind, a);
    else if (r.priced_in_stars && stars_ >= r.unlock_value)
        buy_entry(kind, a);
    else
        open_hint_panel(kind, a);
}

// One pass moves the selection: the tapped entry gains the mark and the other owned ones lose it.
// Tapping the entry already in use changes no stored selection and goes to the game.
void StoreLayer::select_owned(Kind kind, int a) {
    auto& store = engine_.store();
    for (int j = 0; j < record_count(kind); ++j) {
        hero& r = record(kind, j);
        // Locked entries cannot be selected, so they have no mark to take away.
        if (!r.owned) continue;
        if (j == a && r.selected) {
            cover_->runAction(act::fadeTo(0.2f, 255));
            screen::play_button_sound(engine_);
            leave_to_game();
            return;
        }
        if (j == a) {
            r.check_mark->runAction(act::fadeTo(0.3f, 255));
            r.base_oval->runAction(ovalBounce());
            r.base_oval->setColor(hx("ffd100"));
            r.new_badge->runAction(act::fadeTo(0.3f, 0));
            r.selected = 1;
            if (kind == Kind::Balls) {
                store.setInt(profile::usedBall(a + 1), 1);
                store.setInt(profile::kSelectedBall, a + 1);
            } else {
                store.setInt(profile::usedTheme(a + 1), 1);
                store.setInt(profile::kSelectedTheme, a + 1);
            }
            store.flush();
        } else {
            r.check_mark->runAction(act::fadeTo(0.3f, 0));
            r.base_oval->setColor(hx("aaaaaa"));
            r.selected = 0;
        }
    }
    eng::logDebug("%d UNLOCKED", a);
}

// Relies on select_entry for a fresh stars_ that covers the price; the balance is not tested again
// here.
void StoreLayer::buy_entry(Kind kind, int a) {
    auto& store = engine_.store();
    hero& r = record(kind, a);
    r.owned = 1;
    if (kind == Kind::Balls) {
        store.setInt(r.img, 1);
        store.setInt(profile::kSelectedBall, a + 1);
        store.setInt(profile::usedBall(a + 1), 1);
    } else {
        store.setInt(profile::unlockedTheme(a + 1), 1);
        store.setInt(profile::kSelectedTheme, a + 1);
        store.setInt(profile::usedTheme(a + 1), 1);
    }
    r.selected = 1;
    r.seen = 1;
    // Payment and ownership go out in the same flush. With 350 stars and a price of 300, 50
    // remain.
    stars_ -= r.unlock_value;
    store.setInt(profile::kStar, stars_);
    store.flush();
    // Counted before show_collection, which redraws the collection display.
    ++owned_count_;
    show_collection();

    screen::delay_sound(engine_, "win.mp3");
    star_label_->setString(progression::num(stars_));

    r.check_mark->runAction(act::fadeTo(0.3f, 255));
    r.base_oval->runAction(ovalBounce());
    r.base_oval->setColor(hx("ffd100"));
    r.new_badge->runAction(act::fadeTo(0.3f, 0));
    // An owned entry has no goal left to show, so its icon, bar and number fade out.
    for (const auto& n : {r.goal_icon, r.bar_fill, r.bar_back, r.progress_label})
        n->runAction(act::fadeTo(0.3f, 0));

    eng::ScrollView* where = list(kind);
    r.button->runAction(
        act::call([this, where](eng::Node* n) { anim_spark_rain(n, 0, 30, where); }));

    // Takes the mark from the entry used before and redraws the bars of this list's star-priced
    // locked entries, because the purchase lowered the balance they measure. A fraction of 0.5
    // gives a scale of 0.48.
    for (int j = 0; j < record_count(kind); ++j) {
        if (j == a) continue;
        hero& o = record(kind, j);
        if (o.selected) {
            o.check_mark->setOpacity(0);
            o.base_oval->setColor(hx("aaaaaa"));
            o.selected = 0;
        } else if (o.priced_in_stars && !o.owned) {
            o.bar_fill->setScale(0.96f * catalogue::progressFraction(stars_, o.unlock_value),
                                 0.06f);
        }
    }
}

// The node's position is used unconverted inside the list's inner node, so both must share that
// space. Sparks added there scroll along with the cells.
void StoreLayer::anim_spark_rain(eng::Node* node, int, int count, eng::ScrollView* list) {
    if (!node || !list) return;
    for (int i = 0; i <= count; ++i) {
        // lrand48 yields 0 up to 2^31, so the division gives a scale between 0.2 and 0.4.
        float scale = 0.2f + 0.2f * float(double(lrand48()) / 2147483648.0);
        auto spark = screen::frame(engine_, "star_color.png", node->position(), scale);
        spark->setOpacity(0);
        list->inner()->addChild(spark, 100);
        float turn = float(lrand48() % 360);
        // From -60 to 59, so sparks spread to both sides.
        float drift = float(lrand48() % 120 - 60);
        float rise = float(lrand48() % 80);
        // These actions run side by side and the relative moves add up: a spark pops upwards while
        // the slower fall gradually takes over.
        spark->runAction(act::rotateBy(0.6f, turn));
        spark->runAction(act::moveBy(1.0f, {drift, 0}));
        spark->runAction(act::fadeTo(0.1f, 255));
        spark->runAction(act::easeSineOut(act::moveBy(0.6f, {0, rise})));
        spark->runAction(act::easeSineIn(act::moveBy(0.8f, {0, -120})));
        // Starts fading after 0.3 seconds and is cleaned up at 0.6, before the drift and the fall
        // have run their full time. A drift of 50 therefore covers about 30.
        spark->runAction(act::sequence({act::delay(0.3f), act::easeSineOut(act::fadeTo(0.3f, 0)),
                                        act::call([](eng::Node* n) { screen::sp_clean(n); })}));
    }
}
