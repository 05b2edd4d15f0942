// The home screen: its buttons and settings panel, the taps that stay on it, and the
// announcements of balls and themes whose goals the player has reached.
#include "endless/home_screen.h"

#include <cstdio>

#include "platform/action.h"
#include "play/game_layer.h"
#include "shell/catalogue.h"
#include "shell/daily_calendar.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::frame;
using screen::hx;
using screen::image;
using screen::label;
namespace act = eng::act;
using play::shown;

namespace {

// Looks the key up through the language manager on each call, so text built here is fixed when its
// label is made and does not follow a later language change by itself.
std::string translated(eng::Engine& e, const std::string& key) {
    return LanguageManager::getInstance(e)->getStringForKey(key);
}

// Makes the label but does not attach it: the caller adds it to a parent, and `at` is read in that
// parent's coordinates, not the layer's.
std::shared_ptr<eng::Label> panel_label(eng::Engine& e, const std::string& text, const char* font,
                                        float size, Vec2 at, const char* color) {
    auto l = eng::Label::create(e, text, font, size);
    l->setPosition(at);
    l->setColor(hx(color));
    return l;
}

}  // namespace

// Keeps references to the engine, the layer and the setup, so the three must outlive this object.
// No node exists yet: build() has to run before tap(), fade_out() or the other calls that
// dereference the buttons.
HomeScreen::HomeScreen(eng::Engine& engine, eng::Node& layer, const RunSetup& setup)
    : engine_(engine), layer_(layer), setup_(setup) {}

// Creates the buttons in one go, including those that start hidden, so later code can use their
// pointers without a null test. Hiding is done through opacity, which also decides whether tap()
// lets a button react.
void HomeScreen::build() {
    auto& e = engine_;
    auto& st = e.store();
    const float cx = setup_.center.x, cy = setup_.center.y;
    settings_button_ = image(e, "b_setting.png", {cx - 72, cy + 145}, 0.6f);
    layer_.addChild(settings_button_, 300);
    // A negative stored value means off; 0 and above, so also a value not yet set that reads 0,
    // count as on. The vibration button below follows the same rule.
    sound_button_ = image(e, st.getInt(profile::kSound) < 0 ? "b_soundoff.png" : "b_soundon.png",
                          {cx - 72, cy + 116}, 0.55f);
    // Opacity 0 is also the record that the settings panel is closed: tap() and close_settings()
    // read this button's opacity instead of a separate flag.
    sound_button_->setOpacity(0);
    layer_.addChild(sound_button_, 200);
    vibe_button_ = image(e, st.getInt(profile::kVibe) < 0 ? "b_vibeoff.png" : "b_vibeon.png",
                         {cx - 72, cy + 92}, 0.55f);
    vibe_button_->setOpacity(0);
    layer_.addChild(vibe_button_, 200);
    // Parked outside the visible area: the leaderboard is reached from elsewhere.
    leader_button_ = image(e, "b_leader.png", {cx - 1000, cy + 116}, 0.55f);
    leader_button_->setOpacity(0);
    layer_.addChild(leader_button_, 200);

    help_arc_ = image(e, "help_half_circle.png", {cx, cy - 90});
    help_arc_->setOpacity(24);
    layer_.addChild(help_arc_, 200);
    help_hand_ = frame(e, "hand.png", {3, -5}, 0.4f);
    // Two relative moves run side by side and add up to an arc. From (3, -5) the hand is near
    // (30.5, 17) after 1 s, at (58, -5) after 2 s, and back at its start after 4 s. The vertical
    // loop takes 2 s and the horizontal one 4 s, so a changed duration in one needs the matching
    // change in the other.
    help_hand_->runAction(act::repeatForever(act::sequence(
        {act::easeSineOut(act::moveBy(1, {0, 22})), act::easeSineIn(act::moveBy(1, {0, -22}))})));
    help_hand_->runAction(
        act::repeatForever(act::sequence({act::moveBy(2, {55, 0}), act::moveBy(2, {-55, 0})})));
    help_arc_->addChild(help_hand_, 1);

    char text[16];
    std::snprintf(text, sizeof text, "%d", setup_.best);
    best_label_ = label(e, text, "HelveticaNeue-Medium", 12, {cx + 7, cy + 34});
    layer_.addChild(best_label_, 200);
    // Placed from the measured width of the number, so the label must exist first. With a width of
    // 20 the number's left edge is at cx - 3 and the badge's centre at cx - 13; the gap of 10
    // holds for a score of any length.
    best_badge_ =
        image(e, "b_best.png", {cx - 3 - best_label_->contentSize().width / 2, cy + 34}, 0.3f);
    layer_.addChild(best_badge_, 200);

    gift_button_ = image(e, "b_gift.png", {cx + 70, cy + 62}, 0.3f);
    gift_button_->setOpacity(0);
    layer_.addChild(gift_button_, 200);
    // The gift shows for this cohort alone, and it shakes only when the player has played before
    // and a reward is due.
    if (st.getInt(profile::kMixpanelCohort) == profile::cohort::kDailyRewards) {
        gift_button_->setOpacity(255);
        if (st.getInt(profile::kPlayedTime) != 0 &&
            daily::reward_due(st, e.clock(), e.clock().now())) {
            // The turns sum to zero (10 - 20 + 20 - 20 + 20 - 10), so the gift is upright again
            // after each 3.9 s round and does not drift.
            gift_button_->runAction(act::repeatForever(
                act::sequence({act::delay(3), act::rotateBy(0.15f, 10), act::rotateBy(0.15f, -20),
                               act::rotateBy(0.15f, 20), act::rotateBy(0.15f, -20),
                               act::rotateBy(0.15f, 20), act::rotateBy(0.15f, -10)})));
        }
    }

    upgrade_button_ = image(e, "b_upgrade.png", {cx, cy - 25}, 0.6f);
    layer_.addChild(upgrade_button_, 200);
    customize_button_ = image(e, "b_theme.png", {cx - 45, cy - 25}, 0.5f);
    layer_.addChild(customize_button_, 200);
    new_badge_ = screen::new_badge(e, {8, 32});
    new_badge_->setRotation(-20);
    // dismiss_announcement() stores this 1, so the badge is still there when the screen is built
    // again. Its pulse runs even while it is hidden, and showing it later needs just the opacity.
    new_badge_->setOpacity(st.getInt(profile::kTrackNew) == 1 ? 255 : 0);
    new_badge_->runAction(
        act::repeatForever(act::sequence({act::scaleTo(0.9f, 1.2f), act::scaleTo(0.1f, 1)})));
    customize_button_->addChild(new_badge_, 200);

    challenge_button_ = image(e, "b_challenge.png", {cx + 45, cy - 25}, 0.5f);
    layer_.addChild(challenge_button_, 200);
    info_badge_ = frame(e, "info.png", {challenge_button_->contentSize().width - 4, 32}, 0.8f);
    // Either condition is enough. With a stored count of 4 and a first tier of 0 the badge shows;
    // with a count of 3 it shows only if the opened value is still 0.
    bool info = (st.getInt(profile::kPlayedTime) > 3 && st.getInt(profile::challengeTier(0)) < 1) ||
                st.getInt(profile::kChallengeOpened) == 0;
    info_badge_->setOpacity(info ? 255 : 0);
    info_badge_->runAction(act::repeatForever(
        act::sequence({act::scaleTo(0.4f, 1.1f), act::scaleTo(0.1f, 1), act::scaleTo(0.4f, 1.1f),
                       act::scaleTo(0.1f, 1), act::delay(1)})));
    challenge_button_->addChild(info_badge_, 200);

    title_ = image(e, "title.png", {cx, cy + 62});
    layer_.addChild(title_, 200);
}

// The first matching button acts; the field starts the run.
HomeScreen::Tap HomeScreen::tap(Vec2 p, bool multiplierHit) {
    auto& e = engine_;
    // Opacity is tested before position, so a hidden button does not swallow a tap: the tap goes
    // on to the later tests and may end as a field tap.
    auto hit = [&](const eng::Node& n) { return shown(n) && screen::check_button_click(n, p); };
    if (pop_up_ == 1) {
        // Nothing else happens while an unlock pop-up shows.
        if (pop_up_panel_ && shown(*pop_up_panel_)) dismiss_announcement();
        // Taken even when the panel is still on its way and was not dismissed, so an early tap
        // cannot reach the buttons or start a run behind it.
        return Tap::Taken;
    }
    // The order decides where areas overlap: gift and upgrade come before the multiplier, whose
    // hit the caller has already worked out, and the multiplier comes before the rest.
    if (hit(*gift_button_)) return Tap::Gift;
    if (hit(*upgrade_button_)) return Tap::Upgrade;
    if (multiplierHit) return Tap::Multiplier;
    // The gear has three cases, told apart by the sound button's opacity: exactly 0 opens, fully
    // shown closes, and anything between means a fade is running.
    if (hit(*settings_button_) && sound_button_->opacity() == 0) {
        toggle_settings(true);
    } else if (hit(*settings_button_) && shown(*sound_button_)) {
        toggle_settings(false);
    } else if (hit(*settings_button_)) {
        // The panel is still sliding: the gear takes the tap and does nothing (it must not
        // fall through to the field and start the run).
    } else if (hit(*leader_button_)) {
        screen::play_button_sound(e);
        e.gameServices().showLeaderboard("TopScore");
    } else if (hit(*customize_button_)) {
        return Tap::Customize;
    } else if (hit(*challenge_button_)) {
        return Tap::Challenge;
    } else if (hit(*sound_button_)) {
        toggle_sound();
    } else if (hit(*vibe_button_)) {
        auto& st = e.store();
        // An unset 0 counts as on, so the first tap on a fresh profile turns vibration off.
        // Turning it on stores 1 and gives a sample buzz.
        if (st.getInt(profile::kVibe) >= 0) {
            st.setInt(profile::kVibe, -1);
            vibe_button_->setImage("b_vibeoff.png");
        } else {
            st.setInt(profile::kVibe, 1);
            vibe_button_->setImage("b_vibeon.png");
            screen::vibrate(e);
        }
        st.flush();
    } else {
        return Tap::Field;
    }
    return Tap::Taken;
}

// Takes the panel down and then looks for the next unlock, so several reached goals are announced
// one after another. The flush here also saves the claim made when this panel was opened.
void HomeScreen::dismiss_announcement() {
    auto& e = engine_;
    screen::play_button_sound(e);
    screen::sp_clean(pop_up_panel_.get());
    pop_up_panel_.reset();
    e.store().setInt(profile::kTrackNew, 1);
    e.store().flush();
    new_badge_->setOpacity(255);
    // Must be cleared before announce_unlocks(), which sets it to 1 again if it finds another
    // goal. In the other order the new panel would show without blocking taps.
    pop_up_ = 0;
    announce_unlocks();
}

// Returns true only when it really closed the panel. While the panel is closed or still fading it
// does nothing and returns false.
bool HomeScreen::close_settings() {
    if (!shown(*sound_button_)) return false;
    toggle_settings(false);
    return true;
}

void HomeScreen::toggle_settings(bool open) {
    screen::play_button_sound(engine_);
    // The turn is to an absolute angle, so repeated taps do not add up. It lasts as long as the
    // fade below, during which tap() ignores the gear.
    settings_button_->runAction(act::rotateTo(0.2f, open ? 180.0f : 0.0f));
    for (auto* b : {sound_button_.get(), vibe_button_.get(), leader_button_.get()})
        b->runAction(act::fadeTo(0.2f, open ? 255 : 0));
}

// Stopping the shake can leave the gift tilted in mid-swing, hence the explicit return to upright.
void HomeScreen::calm_gift() {
    gift_button_->stopAllActions();
    gift_button_->setRotation(0);
}

// The nodes are faded, not removed, so their pointers stay valid afterwards. An open settings
// panel fades along with the rest; an unlock panel is not in the list.
void HomeScreen::fade_out() {
    eng::Node* gone[] = {
        title_.get(),       upgrade_button_.get(), customize_button_.get(), challenge_button_.get(),
        new_badge_.get(),   info_badge_.get(),     help_arc_.get(),         help_hand_.get(),
        best_badge_.get(),  best_label_.get(),     settings_button_.get(),  sound_button_.get(),
        vibe_button_.get(), leader_button_.get(),  gift_button_.get()};
    for (eng::Node* n : gone) n->runAction(act::fadeTo(0.2f, 0));
}

// Changes the effects volume together with the stored setting, so the choice takes effect at once
// and is also kept in the profile.
void HomeScreen::toggle_sound() {
    auto& e = engine_;
    auto& st = e.store();
    if (st.getInt(profile::kSound) >= 0) {
        st.setInt(profile::kSound, -1);
        e.audio().setEffectsVolume(0);
        sound_button_->setImage("b_soundoff.png");
    } else {
        screen::play_button_sound(e);
        e.audio().setEffectsVolume(1.0f);
        st.setInt(profile::kSound, 1);
        sound_button_->setImage("b_soundon.png");
    }
    st.flush();
}

// Finds controls by fixed names; a name not listed, such as "leader", gives a default Control. The
// "pop_up" pointer is null whenever no announcement is up.
query::Control HomeScreen::control(std::string_view name) const {
    if (name == "pop_up") return query::control_of(pop_up_panel_.get());
    if (name == "customize") return query::control_of(customize_button_.get());
    if (name == "gift") return query::control_of(gift_button_.get());
    if (name == "challenge") return query::control_of(challenge_button_.get());
    if (name == "upgrade") return query::control_of(upgrade_button_.get());
    if (name == "settings") return query::control_of(settings_button_.get());
    if (name == "sound") return query::control_of(sound_button_.get());
    if (name == "vibe") return query::control_of(vibe_button_.get());
    return {};
}

// --- announcements --------------------------------------------------------------------

void HomeScreen::announce_unlocks() {
    // Opens at most one panel per call: balls are tried before themes, in catalogue order, and the
    // first successful claim returns. Further goals wait for the dismissal, which calls this
    // again.
    auto& e = engine_;
    auto& st = e.store();
    catalogue::Catalogue cat = catalogue::read(e);
    const int stars = st.getInt("star");
    auto announce = [&] {
        // The callback runs 0.3 s later, after this function has returned, so it copies a pointer
        // to the engine instead of capturing the local reference.
        eng::Engine* engp = &e;
        layer_.runAction(act::sequence({act::delay(0.3f), act::call([engp](eng::Node*) {
                                            screen::delay_sound(*engp, "win.mp3");
                                        })}));
        // Set at once, while the panel is still below the field, so taps are blocked from the
        // first moment of the slide.
        pop_up_ = 1;
    };
    // The profile write is flushed by the dismissal.
    for (const auto& ball : cat.balls) {
        if (!catalogue::claimBallForPopup(st, ball, stars)) continue;
        announce();
        setup_hint_panel(ball.img, translated(engine_, ball.desc), ball.unlock_value, 0, {});
        return;
    }
    for (size_t i = 0; i < cat.themes.size(); ++i) {
        const auto& theme = cat.themes[i];
        if (!catalogue::claimThemeForPopup(st, theme, static_cast<int>(i), stars)) continue;
        announce();
        std::array<eng::Color3, 5> colors;
        // Copies exactly five colours, the number of swatches the panel draws, so a theme must
        // supply at least that many.
        for (int k = 0; k < 5; ++k) colors[k] = theme.colors[k];
        setup_hint_panel("", translated(engine_, theme.desc), theme.unlock_value, 1, colors);
        return;
    }
}

// Builds the whole panel for a ball (kind 0, which uses `picture`) or a theme (kind 1, which uses
// `colors`). Children are placed around `mid` in the panel's own coordinates, so they travel with
// it as it slides up from 1000 units below the centre.
void HomeScreen::setup_hint_panel(const std::string& picture, const std::string& description,
                                  int goal, int kind, const std::array<eng::Color3, 5>& colors) {
    auto& e = engine_;
    auto panel = eng::Sprite::createWithImage(e, "popup_back.png");
    panel->setPosition(setup_.center.x, setup_.center.y - 1000);
    panel->setOpacity(128);
    panel->setColor(hx("191919"));
    layer_.addChild(panel, 5000);
    const float pw = panel->contentSize().width, ph = panel->contentSize().height;
    const Vec2 mid{pw / 2, ph / 2};

    auto plate = eng::Sprite::createWithImage(e, "popup_back.png");
    plate->setPosition(mid);
    // Slightly larger than the panel and drawn behind it, so it stands out as a narrow rim.
    plate->setScale(1.03f, 1.02f);
    plate->setOpacity(225);
    panel->addChild(plate, -1);

    if (kind == 1) {
        for (int i = 0; i < 5; ++i) {
            auto swatch = eng::Sprite::createWithFrame(e, "square.png");
            // The offsets run -26, -13, 0, 13, 26, which keeps the five swatches centred.
            swatch->setPosition(mid.x - 26 + 13 * i, mid.y + 50);
            swatch->setScale(0.4f, 0.7f);
            swatch->setColor(colors[i]);
            panel->addChild(swatch, 10);
        }
    } else {
        auto ballPic = eng::Sprite::createWithFrame(e, picture);
        ballPic->setPosition(mid.x, mid.y + 50);
        ballPic->setScale(0.65f);
        // The two factors multiply to about 1 (1.05 x 0.952381), so the endless pulse returns to
        // the same size instead of growing.
        ballPic->runAction(
            act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(1, 1.05f)),
                                              act::easeSineInOut(act::scaleBy(1, 0.952381f))})));
        panel->addChild(ballPic, 10);
    }

    panel->addChild(
        panel_label(e, translated(engine_, kind == 0 ? "lb_ball_unlocked" : "lb_theme_unlocked"),
                    "HelveticaNeue-Medium", 10, {mid.x, mid.y + 20}, "ffffff"),
        10);
    // The goal keeps to the room between the heading and the count: a long one shrinks
    // rather than crowd the heading.
    auto desc = eng::Label::create(e, description, "HelveticaNeue-Medium", 8, {80, 27});
    desc->setPosition(mid);
    desc->setColor(hx("ffb400"));
    panel->addChild(desc, 10);
    char text[32];
    // The goal stands on both sides, as in "50/50", because a panel opens only for a goal already
    // reached. Two ints of any size fit the buffer.
    std::snprintf(text, sizeof text, "%d/%d", goal, goal);
    panel->addChild(panel_label(e, text, "HelveticaNeue-Bold", 11, {mid.x, mid.y - 20}, "ffb400"),
                    10);
    // Two bars of the same size and place: the white one at z-order 5 is the track, and the green
    // one at 10 covers it completely, as a full progress bar.
    for (const char* color : {"ffffff", "00ff80"}) {
        auto bar = eng::Sprite::createWithFrame(e, "square.png");
        // Anchored at its left edge, so the x position below is where the bar starts, not its
        // middle.
        bar->setAnchor({0, 0.5f});
        bar->setPosition(mid.x - 30, mid.y - 35);
        bar->setScale(2, 0.36f);
        bar->setColor(hx(color));
        panel->addChild(bar, color[0] == 'f' ? 5 : 10);
    }

    // The button is only a picture: tap() does not test its area, and a tap anywhere dismisses the
    // panel once it has arrived.
    auto ok = eng::Sprite::createWithImage(e, "b_rectangle_rounded.png");
    ok->setPosition(mid.x, mid.y - 58);
    ok->setScale(0.7f);
    ok->setColor(hx("00a7de"));
    panel->addChild(ok, 10);
    const Vec2 okMid{ok->contentSize().width / 2, ok->contentSize().height / 2};
    auto shadow = eng::Sprite::createWithImage(e, "b_rectangle_rounded.png");
    shadow->setPosition(okMid.x + 2, okMid.y - 2);
    shadow->setColor(hx("000000"));
    shadow->setOpacity(32);
    ok->addChild(shadow, -10);
    ok->addChild(
        panel_label(e, translated(engine_, "lb_ok"), "HelveticaNeue-Bold", 13, okMid, "ffffff"),
        10);
    ok->runAction(
        act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(1, 1.05f, 0.952381f)),
                                          act::easeSineInOut(act::scaleBy(1, 0.952381f, 1.05f))})));

    // It takes a dismissal only once it has arrived (opacity 255).
    panel->setOpacity(250);
    // The delay equals the 0.5 s of the slide below; change the two together, or the panel will
    // accept a tap before or well after it stops.
    panel->runAction(act::sequence({act::delay(0.5f), act::fadeTo(0, 255)}));
    panel->runAction(act::easeSineOut(act::moveTo(0.5f, setup_.center)));
    pop_up_panel_ = panel;
}
