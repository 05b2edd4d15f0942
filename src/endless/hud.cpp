// The HUD of the endless game: its nodes, the star balance and the double-star bonus, and
// what each state of the run shows.
#include "endless/hud.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/action.h"
#include "play/game_layer.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
using screen::label;
using screen::middle_of;
using screen::text_of;
namespace act = eng::act;
using play::shown;

// Runs the score, star balance, pause and restart buttons, bonus timer and help texts by queuing
// fades and moves on nodes it adds to the layer. build_dimmer, build and build_ball_count create
// those nodes, so each has to run before the state and counter methods that use its nodes. The
// taps ask shown() before testing a position, so the fades of the show_ methods also decide what
// can be pressed. Stars go from award_stars through delayed add_star calls into the store, and
// tick_multiplier ends the bonus there once its stored end time is reached.
Hud::Hud(eng::Engine& engine, eng::Node& layer, const RunSetup& setup)
    : engine_(engine), layer_(layer), setup_(setup) {}

// --- building -----------------------------------------------------------------------------

void Hud::build_dimmer() {
    // Starts fully black and clears within a second, so the screen fades in. Its order of 4000
    // lies above the buttons (200) and the bonus timer (99) but below the help and paused texts
    // (5000) and the score and balance (6000), which therefore stay bright while the rest is
    // dimmed.
    dimmer_ = screen::image(engine_, "background_solid.png", setup_.center, 3);
    dimmer_->setColor(hx("000000"));
    dimmer_->setOpacity(255);
    dimmer_->runAction(act::fadeTo(1.0f, 0));
    layer_.addChild(dimmer_, 4000);
}

void Hud::build() {
    auto& e = engine_;
    const float cx = setup_.center.x, cy = setup_.center.y;
    // Both values are copies taken from the setup. The balance is read from the store again by
    // add_star and sync_stars, while the multiplier copy changes only when tick_multiplier ends
    // the bonus.
    star_count_ = setup_.star_count;
    star_multiplier_ = setup_.star_multiplier;
    score_label_ = label(e, "0", "HelveticaNeue-Light", 18, {cx, cy + 145});
    score_label_->setOpacity(0);
    layer_.addChild(score_label_, 6000);
    pause_button_ = screen::image(e, "b_setting2.png", {cx + 78, cy + 145}, 0.5f);
    pause_button_->setRotation(90);
    pause_button_->setOpacity(0);
    layer_.addChild(pause_button_, 200);
    // Shares its position with the pause button, so the two are told apart only by which one is
    // faded in; a state that shows one has to fade the other out.
    restart_button_ = screen::image(e, "b_reset.png", {cx + 78, cy + 145}, 0.5f);
    restart_button_->setOpacity(0);
    layer_.addChild(restart_button_, 200);

    char text[16];
    std::snprintf(text, sizeof text, "%d", star_count_);
    star_label_ = label(e, text, "HelveticaNeue-Medium", 12, {});
    // Anchored at its left edge: a growing balance extends to the right, and position x means the
    // start of the text, not its middle. layout_star_group and the run position both count on
    // this.
    star_label_->setAnchor({0, 0.5f});
    star_label_->setColor(hx("ffd300"));
    layer_.addChild(star_label_, 6000);
    star_icon_ = screen::frame(e, "star_color.png", {}, 0.5f);
    layer_.addChild(star_icon_, 6000);
    layout_star_group();

    multiplier_button_ = screen::image(e, "b_multi2.png", {cx, cy + 143}, 0.8f);
    multiplier_button_->setOpacity(0);
    layer_.addChild(multiplier_button_, 50);
    multiplier_timer_ = screen::frame(e, "long_rounded_button.png", {cx, cy + kTimerParkY}, 0.8f);
    multiplier_timer_->setColor(hx("00b5e9"));
    layer_.addChild(multiplier_timer_, 99);
    Vec2 mid = middle_of(*multiplier_timer_);
    // A slightly larger dark copy at order -1 is drawn behind its parent and shows as an outline.
    // As a child it moves along with the timer.
    auto rim = screen::frame(e, "long_rounded_button.png", mid);
    rim->setScale(1.03f, 1.1f);
    rim->setColor(hx("222222"));
    multiplier_timer_->addChild(rim, -1);
    multiplier_label_ = label(e, "x 2  10:00", "HelveticaNeue-BOLD", 8, {mid.x + 4, 5.5f});
    multiplier_timer_->addChild(multiplier_label_, 1);
    // Placed from the label's width at this moment, with the text "x 2  10:00". Later ticks change
    // only the string, so the star keeps this place.
    auto star = screen::frame(
        e, "star.png", {mid.x - multiplier_label_->contentSize().width / 2 - 1, 5.5f}, 0.25f);
    multiplier_timer_->addChild(star, 1);
    if (star_multiplier_ <= 1) {
        // Without a running bonus the home screen offers one: the button waits where the
        // end of a bonus would slide it.
        multiplier_button_->setOpacity(255);
        multiplier_button_->setPosition(cx, cy + kMultiplierButtonY);
    } else {
        multiplier_button_->stopAllActions();
        // Slides the timer 20 down from its parked place. The move is relative, and the end of the
        // bonus outside a run undoes it with an equal move of 20 up.
        multiplier_timer_->runAction(
            act::sequence({act::delay(0.5f), act::easeSineOut(act::moveBy(1, {0, -20}))}));
    }

    help_label_ =
        label(e, text_of(engine_, "lb_continue_help"), "HelveticaNeue-light", 10, {cx, cy - 80});
    help_label_->setMaxWidth(kHintWidth);  // long hints shrink, then wrap, inside the field
    help_label_->setOpacity(0);
    layer_.addChild(help_label_, 5000);
    paused_label_ =
        label(e, text_of(engine_, "lb_paused"), "HelveticaNeue-Light", 16, {cx, cy + 30});
    paused_label_->setColor(hx("fff000"));
    paused_label_->setOpacity(0);
    layer_.addChild(paused_label_, 5000);
}

// The icon gets no useful position here: show_ball_count places it, since that depends on the
// width of the number.
void Hud::build_ball_count() {
    auto& e = engine_;
    const float cx = setup_.center.x, cy = setup_.center.y;
    ball_count_label_ = label(e, "4", "HelveticaNeue-Light", 7, {cx + 3, cy - 115});
    layer_.addChild(ball_count_label_, 91);
    char ballFrame[32];
    std::snprintf(ballFrame, sizeof ballFrame, "ball%d.png", setup_.ball_index);
    ball_icon_ = screen::frame(e, ballFrame, {}, 0.16f);
    layer_.addChild(ball_icon_, 91);
}

// --- taps -----------------------------------------------------------------------------------

bool Hud::pause_hit(Vec2 p) const {
    return shown(*pause_button_) && screen::check_button_click(*pause_button_, p);
}

bool Hud::restart_hit(Vec2 p) const {
    return shown(*restart_button_) && screen::check_button_click(*restart_button_, p);
}

bool Hud::multiplier_hit(Vec2 p) const {
    return shown(*multiplier_button_) && screen::check_button_click(*multiplier_button_, p);
}

bool Hud::help_shown() const {
    return shown(*help_label_);
}

// --- the states -----------------------------------------------------------------------------

void Hud::show_for_run() {
    const float cx = setup_.center.x, cy = setup_.center.y;
    score_label_->runAction(act::fadeTo(0.2f, 255));
    pause_button_->runAction(act::sequence({act::delay(0.3f), act::fadeTo(0.2f, 255)}));
    star_icon_->runAction(act::moveTo(0.2f, {cx - 79, cy + 145}));
    star_label_->runAction(act::moveTo(0.2f, {cx + kRunStarX, cy + 144}));
    // In a run the balance sits left of the score: a long one is abbreviated, and shrinks
    // (not below 60 %) rather than come closer to the score than kScoreGap.
    in_run_ = true;
    // in_run_ has to be set before this point, because fit_balance returns at once without it. The
    // text comes first as well, so that the limit is applied to the short form.
    star_label_->setString(screen::short_count(star_count_));
    fit_balance();
    multiplier_button_->stopAllActions();
    multiplier_button_->runAction(act::fadeTo(0.2f, 0));
    multiplier_button_->runAction(act::moveTo(0.2f, {cx, cy + 143}));
    // In a run a running bonus's timer leaves the field, where it would cover the top row's
    // blocks, for the floor beside the cannon; without a bonus it stays parked out of sight.
    if (star_multiplier_ > 1) {
        // Stops the opening slide from build, which lasts until 1.5 s after it was queued. A run
        // started sooner would otherwise have that relative move and this absolute one both
        // shifting the timer.
        multiplier_timer_->stopAllActions();
        multiplier_timer_->setLocalZOrder(kTimerRunZ);
        multiplier_timer_->runAction(act::moveTo(0.2f, {cx + kTimerRunX, cy + kTimerRunY}));
    }
}

// The restart button sits where the pause button was. It appears only once the pause panel
// has finished appearing (1 s), so a quick second tap on the pause spot resumes the run
// through the help label instead of throwing it away.
static constexpr float kRestartDelay = 0.8f;

void Hud::show_paused() {
    paused_label_->runAction(act::fadeTo(0.2f, 255));
    help_label_->setString(text_of(engine_, "lb_resume_help"));
    help_label_->runAction(act::fadeTo(0.2f, 255));
    dimmer_->runAction(act::fadeTo(0.2f, 48));
    pause_button_->runAction(act::fadeTo(0.2f, 0));
    restart_button_->runAction(act::sequence({act::delay(kRestartDelay), act::fadeTo(0.2f, 255)}));
}

void Hud::show_offer_help() {
    help_label_->setString(text_of(engine_, "lb_skip_help"));
    help_label_->runAction(act::sequence({act::delay(1), act::fadeTo(0.5f, 255)}));
}

// Keeps whatever text the label already has and restarts its fade from zero, so repeated calls
// push the help back by another second each time.
void Hud::show_help_later() {
    help_label_->stopAllActions();
    help_label_->setOpacity(0);
    help_label_->runAction(act::sequence({act::delay(1), act::fadeTo(0.5f, 255)}));
}

void Hud::show_playing() {
    for (eng::Node* n :
         {static_cast<eng::Node*>(paused_label_.get()), static_cast<eng::Node*>(help_label_.get()),
          static_cast<eng::Node*>(dimmer_.get())}) {
        // Delayed fades must be cancelled before fading out. The skip help, for example, waits 1
        // s: if play resumed after 0.5 s, it would otherwise still appear over the running game.
        // The restart button below has the same kind of delay.
        n->stopAllActions();
        n->runAction(act::fadeTo(0.2f, 0));
    }
    pause_button_->stopAllActions();
    pause_button_->runAction(act::sequence({act::delay(0.3f), act::fadeTo(0.2f, 255)}));
    restart_button_->stopAllActions();
    restart_button_->runAction(act::fadeTo(0.2f, 0));
}

void Hud::dim(float duration, uint8_t opacity) {
    dimmer_->runAction(act::fadeTo(duration, opacity));
}

// Checks run from best to worst and the first match wins. With power 3 and a best of 40000, a
// score of 6500 fails 30000 and 15000 but passes 6000, giving lb_great_score with two bursts. The
// limits are strict, so exactly 6000 falls to lb_nice_job, whereas equalling the best counts as a
// personal best. A burst count of -1 means bursts without end.
RunRating rate_run(int score, int best, int power) {
    if (score >= best) return {"lb_personal_best", nullptr, 16, -1, true};
    if (score > power * 10000) return {"lb_incredible", nullptr, 18, 4, true};
    if (score > power * 5000) return {"lb_amazing", nullptr, 17, 2, true};
    if (score > power * 2000) return {"lb_great_score", nullptr, 16, 2, true};
    if (score > power * 1000) return {"lb_nice_job", nullptr, 15, 0, true};
    return {"lb_ooops", nullptr, 15, 0, false};
}

void Hud::show_game_over(int score, int best, int power) {
    const Vec2 center = setup_.center;
    // Nothing is left to pause.
    pause_button_->stopAllActions();
    pause_button_->runAction(act::fadeTo(0.2f, 0));
    RunRating rating = rate_run(score, best, power);
    std::string text = rating.key ? text_of(engine_, rating.key) : rating.literal;
    rating_label_ =
        eng::Label::create(engine_, text, "HelveticaNeue-Bold", static_cast<float>(rating.fontSize),
                           {}, eng::HAlign::Left, eng::VAlign::Center);
    rating_label_->setPosition(center.x, center.y + 110);
    rating_label_->setColor(hx("fff000"));
    rating_label_->setOpacity(0);
    rating_label_->setScale(1.5f);
    layer_.addChild(rating_label_, 5000);
    // Two separate actions run side by side: after the same 0.3 s wait the text shrinks from 1.5
    // to its normal size while it fades in.
    rating_label_->runAction(
        act::sequence({act::delay(0.3f), act::easeSineInOut(act::scaleTo(0.3f, 1))}));
    rating_label_->runAction(act::sequence({act::delay(0.3f), act::fadeTo(0.3f, 255)}));

    eng::Engine* e = &engine_;
    if (rating.winSound)
        layer_.runAction(act::sequence({act::delay(0.3f), act::call([e](eng::Node*) {
                                            screen::delay_sound(*e, "win.mp3");
                                        })}));
    const eng::Size visible = setup_.visible;
    eng::Node* layer = &layer_;
    // Captures by value, as the bursts fire long after this method has returned and its locals are
    // gone.
    auto burst = [e, layer, center, visible](int side) {
        return act::call([e, layer, center, visible, side](eng::Node*) {
            play::congrats_burst(*e, *layer, center, visible, side);
        });
    };
    // A negative count repeats a 1.2 s cycle for as long as the layer runs its actions: side 0 at
    // 0.4 s, side 1 at 0.6 s, then again at 1.6 s and 1.8 s.
    if (rating.bursts < 0) {
        layer_.runAction(act::repeatForever(act::sequence(
            {act::delay(0.4f), burst(0), act::delay(0.2f), burst(1), act::delay(0.6f)})));
    } else {
        // Bursts come 0.4 s apart on alternating sides: a count of 4 gives 0.4, 0.8, 1.2 and 1.6 s
        // on sides 0, 1, 0, 1.
        for (int i = 0; i < rating.bursts; ++i)
            layer_.runAction(act::sequence({act::delay(0.4f * (i + 1)), burst(i % 2)}));
    }

    help_label_->setString(text_of(engine_, "lb_continue_help"));
    help_label_->stopAllActions();
    help_label_->setOpacity(0);
    help_label_->setPosition(center.x, center.y - 100);
    // Below 255 on purpose: the help-label tap must not act on it.
    help_label_->runAction(act::sequence({act::delay(0.6f), act::fadeTo(0.3f, 250)}));
    star_label_->runAction(act::fadeTo(0.2f, 0));
    star_icon_->runAction(act::fadeTo(0.2f, 0));
    dimmer_->runAction(act::fadeTo(0.3f, 225));
}

// --- counters -------------------------------------------------------------------------------

void Hud::show_score(int score) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", score);
    score_label_->setString(text);
    // A wider score leaves less room for the balance on its left, so the limit is worked out again
    // with each new score.
    fit_balance();
}

std::string Hud::balance_text() const {
    return in_run_ ? screen::short_count(star_count_) : std::to_string(star_count_);
}

void Hud::fit_balance() {
    if (!in_run_) return;
    const float cx = setup_.center.x;
    float scoreLeft = cx - score_label_->contentSize().width * score_label_->scaleX() / 2;
    // The centre cancels out: a score 40 wide at scale 1 leaves -kRunStarX - 20 - kScoreGap. The
    // clamp below keeps the limit at 8 or more even when a long score leaves less or a negative
    // room, and at kRunStarWidth or less when the score is short.
    float room = scoreLeft - kScoreGap - (cx + kRunStarX);
    star_label_->setMaxWidth(std::clamp(room, 8.0f, kRunStarWidth), eng::Label::kMinFit);
}

void Hud::show_ball_count(int count) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    ball_count_label_->setString(text);
    // The number is centred on its own position, so the icon shifts left by half the text's width
    // and keeps its gap when the count gains a digit.
    ball_icon_->setPosition(setup_.center.x - 1 - ball_count_label_->contentSize().width / 2,
                            setup_.center.y - 115);
}

// Centres the number for the home screen and hangs the icon 11 to the left of its start. A text 30
// wide starts at centre - 15, with the icon at centre - 26. It has to be called again whenever the
// text changes width there.
void Hud::layout_star_group() {
    const Vec2 center = setup_.center;
    float w = star_label_->contentSize().width;
    star_label_->setPosition(center.x - w / 2, center.y + 144);
    star_icon_->setPosition(center.x - w / 2 - 11, center.y + 145);
}

void Hud::award_stars(Vec2 fromWorld, int count) {
    auto& e = engine_;
    Vec2 from = layer_.convertToNodeSpace(fromWorld);
    // The target is read once, at the time of the award; stars already flying do not follow the
    // icon if it moves later.
    Vec2 to = star_icon_->position();
    // The balance grows as each star lands, not when it is awarded. The queued calls hold a bare
    // pointer to this Hud, so it must outlive the actions it leaves on the layer.
    auto arrive = [this] { return act::call([this](eng::Node*) { add_star(); }); };
    for (int k = 1; k <= count; ++k) {
        float d = (k - 1) * 0.05f;
        play::fly_star(e, layer_, from, to, 300, d, 1);
        layer_.runAction(act::sequence({act::delay(d + 1), arrive()}));
        // With the bonus, each star is followed by a second one 0.3 s later. A count of 3 gives
        // six landings, at 1.0, 1.05, 1.1, 1.3, 1.35 and 1.4 s. The multiplier is looked at here,
        // so a bonus that ends during the flight still pays both.
        if (star_multiplier_ == 2) {
            play::fly_star(e, layer_, from, to, 299, d + 0.3f, 1);
            layer_.runAction(act::sequence({act::delay(d + 0.3f + 1), arrive()}));
        }
    }
}

void Hud::add_star() {
    // Counted on from the stored balance: a video may have paid stars since the last look,
    // and writing the old count back would take them away.
    star_count_ = engine_.store().getInt(profile::kStar);
    // A balance at the 32-bit limit stays there: counting on would wrap it negative.
    if (star_count_ < INT_MAX) ++star_count_;
    ++run_stars_;
    engine_.store().setInt(profile::kStar, star_count_);
    engine_.store().flushSoon();  // on disk within a second, one write for many stars
    star_label_->setString(balance_text());
    star_label_->runAction(act::sequence({act::easeSineOut(act::scaleBy(0.3f, 1.1f)),
                                          act::easeSineIn(act::scaleTo(0.3f, 0.9090909f))}));
}

void Hud::sync_stars(bool home) {
    star_count_ = engine_.store().getInt(profile::kStar);
    star_label_->setString(balance_text());
    // Only the home screen centres the group again; in a run the label keeps the place
    // show_for_run gave it.
    if (home) layout_star_group();
}

void Hud::tick_multiplier(bool home) {
    // Once the bonus has ended the copy is 1, so the ending below runs a single time although this
    // method is called repeatedly.
    if (star_multiplier_ <= 1) return;
    auto& st = engine_.store();
    long now = static_cast<long>(engine_.clock().now());
    long end = st.getInt(profile::kStarMultiplierTime);
    if (now < end) {
        // Both times are in seconds: 125 left shows as 02:05. At the exact end time nothing is
        // left, and the bonus ends instead of showing 00:00.
        long r = end - now;
        char text[32];
        std::snprintf(text, sizeof text, "x 2  %02ld:%02ld", r / 60, r % 60);
        multiplier_label_->setString(text);
        return;
    }
    // The copy and the stored values are reset together: the copy stops award_stars from doubling,
    // and the flush writes the end out at once so that it does not wait for a later save.
    star_multiplier_ = 1;
    st.setInt(profile::kStarMultiplier, 1);
    st.setInt(profile::kStarMultiplierTime, 0);
    st.flush();
    if (in_run_)  // on the floor: it goes as the bonus does
        multiplier_timer_->runAction(act::sequence(
            {act::delay(0.5f), act::call([](eng::Node* n) { n->setVisible(false); })}));
    else
        multiplier_timer_->runAction(
            act::sequence({act::delay(0.5f), act::easeSineOut(act::moveBy(1, {0, 20}))}));
    // The offer returns only on the home screen. During a run the button stays faded out, which
    // also keeps multiplier_hit from taking taps.
    if (home) {
        multiplier_button_->setOpacity(255);
        multiplier_button_->runAction(act::sequence(
            {act::delay(0.5f), act::easeSineOut(act::moveTo(
                                   1, {setup_.center.x, setup_.center.y + kMultiplierButtonY}))}));
    }
}
