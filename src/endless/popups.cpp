// Announcements of balls and themes whose goals the player has reached, one panel per
// touch, on the home screen.
#include <cstdio>

#include "endless/phy_game_layer.h"
#include "platform/action.h"
#include "shell/catalogue.h"
#include "shell/language_manager.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
namespace act = eng::act;

namespace {

// Finds the first ball or theme that the player has newly earned and shows it on a panel that
// slides up from below. create_pop_up goes through the catalogue, claims an entry in the profile
// store, schedules the sound and passes the entry's texts and goal to setup_hint_panel, which
// builds the nodes and keeps the panel in pop_up_panel. Balls come before themes, and one call
// announces one entry at most, so further unlocks need further calls. Texts are looked up by key
// and come out empty when there is no language manager.
std::string translated(const std::string& key) {
    auto* lm = LanguageManager::getInstance();
    return lm ? lm->getStringForKey(key) : std::string();
}

std::shared_ptr<eng::Label> panel_label(eng::Engine& e, const std::string& text, const char* font,
                                        float size, Vec2 at, const char* color) {
    auto l = eng::Label::create(e, text, font, size);
    l->setPosition(at);
    l->setColor(hx(color));
    return l;
}

}  // namespace

void PhyGameLayer::create_pop_up() {
    auto& e = engine();
    auto& st = e.store();
    catalogue::Catalogue cat = catalogue::read(e);
    const int stars = st.getInt("star");
    // Shared by both loops: plays the sound after 0.3 s and marks an announcement as open.
    auto announce = [&] {
        // The inner callback runs after this method has returned, so it captures a copy of the
        // engine pointer and none of the locals.
        eng::Engine* engp = &e;
        runAction(act::sequence({act::delay(0.3f), act::call([engp](eng::Node*) {
                                     screen::delay_sound(*engp, "win.mp3");
                                 })}));
        pop_up = 1;
    };
    // The profile write is flushed by the dismissal.
    for (const auto& ball : cat.balls) {
        // A claim that succeeds also records the entry, so it must be followed by an announcement;
        // entries that fail it are passed over.
        if (!catalogue::claimBallForPopup(st, ball, stars)) continue;
        announce();
        // Kind 0 shows the picture and never reads the colours, so an empty array will do.
        setup_hint_panel(ball.img, translated(ball.desc), ball.unlock_value, 0, {});
        return;
    }
    for (size_t i = 0; i < cat.themes.size(); ++i) {
        const auto& theme = cat.themes[i];
        if (!catalogue::claimThemeForPopup(st, theme, static_cast<int>(i), stars)) continue;
        announce();
        std::array<eng::Color3, 5> colors;
        for (int k = 0; k < 5; ++k) colors[k] = theme.colors[k];
        // Kind 1 draws the five colours instead of a picture, so the picture name stays empty.
        setup_hint_panel("", translated(theme.desc), theme.unlock_value, 1, colors);
        return;
    }
}

// Kind 1 means a theme and any other kind draws a ball, but the heading tests for 0, so pass only
// 0 or 1. The array always holds the five colours the swatches need.
void PhyGameLayer::setup_hint_panel(const std::string& picture, const std::string& description,
                                    int goal, int kind, const std::array<eng::Color3, 5>& colors) {
    auto& e = engine();
    auto panel = eng::Sprite::createWithImage(e, "popup_back.png");
    // Starts 1000 below the centre, from where the move at the end brings it up.
    panel->setPosition(center.x, center.y - 1000);
    panel->setOpacity(128);
    panel->setColor(hx("191919"));
    addChild(panel, 5000);
    const float pw = panel->contentSize().width, ph = panel->contentSize().height;
    // Children are placed in the panel's own coordinates, so half its size is its middle, wherever
    // the panel is on the screen.
    const Vec2 mid{pw / 2, ph / 2};

    auto plate = eng::Sprite::createWithImage(e, "popup_back.png");
    plate->setPosition(mid);
    plate->setScale(1.03f, 1.02f);
    plate->setOpacity(225);
    panel->addChild(plate, -1);

    if (kind == 1) {
        for (int i = 0; i < 5; ++i) {
            auto swatch = eng::Sprite::createWithFrame(e, "square.png");
            // Steps of 13 from -26 put the swatches at -26, -13, 0, 13 and 26, centred on the
            // panel.
            swatch->setPosition(mid.x - 26 + 13 * i, mid.y + 50);
            swatch->setScale(0.4f, 0.7f);
            swatch->setColor(colors[i]);
            panel->addChild(swatch, 10);
        }
    } else {
        auto ballPic = eng::Sprite::createWithFrame(e, picture);
        ballPic->setPosition(mid.x, mid.y + 50);
        ballPic->setScale(0.65f);
        // The two factors cancel out, 1.05 times 0.952381 being 1, so the picture returns to its
        // size after each pulse and does not drift over many repeats.
        ballPic->runAction(
            act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(1, 1.05f)),
                                              act::easeSineInOut(act::scaleBy(1, 0.952381f))})));
        panel->addChild(ballPic, 10);
    }

    panel->addChild(panel_label(e, translated(kind == 0 ? "lb_ball_unlocked" : "lb_theme_unlocked"),
                                "HelveticaNeue-Medium", 10, {mid.x, mid.y + 20}, "ffffff"),
                    10);
    // The goal keeps to the room between the heading and the count: a long one shrinks
    // rather than crowd the heading.
    auto desc = eng::Label::create(e, description, "HelveticaNeue-Medium", 8, {80, 27});
    desc->setPosition(mid);
    desc->setColor(hx("ffb400"));
    panel->addChild(desc, 10);
    char text[32];
    // The goal has been reached, so both numbers are the same: a goal of 50 reads 50/50. Two ints
    // of up to 11 characters, the slash and the terminator fit in 32.
    std::snprintf(text, sizeof text, "%d/%d", goal, goal);
    panel->addChild(panel_label(e, text, "HelveticaNeue-Bold", 11, {mid.x, mid.y - 20}, "ffb400"),
                    10);
    // Two bars of equal size and place: white at z-order 5 and green over it at 10, which shows
    // the progress as full. The left anchor makes both start 30 left of the middle.
    for (const char* color : {"ffffff", "00ff80"}) {
        auto bar = eng::Sprite::createWithFrame(e, "square.png");
        bar->setAnchor({0, 0.5f});
        bar->setPosition(mid.x - 30, mid.y - 35);
        bar->setScale(2, 0.36f);
        bar->setColor(hx(color));
        panel->addChild(bar, color[0] == 'f' ? 5 : 10);
    }

    auto ok = eng::Sprite::createWithImage(e, "b_rectangle_rounded.png");
    ok->setPosition(mid.x, mid.y - 58);
    ok->setScale(0.7f);
    ok->setColor(hx("00a7de"));
    panel->addChild(ok, 10);
    const Vec2 okMid{ok->contentSize().width / 2, ok->contentSize().height / 2};
    // A child of the button, so it follows the button's pulse.
    auto shadow = eng::Sprite::createWithImage(e, "b_rectangle_rounded.png");
    shadow->setPosition(okMid.x + 2, okMid.y - 2);
    shadow->setColor(hx("000000"));
    shadow->setOpacity(32);
    ok->addChild(shadow, -10);
    ok->addChild(panel_label(e, translated("lb_ok"), "HelveticaNeue-Bold", 13, okMid, "ffffff"),
                 10);
    // Width and height scale by opposite factors, so the button widens as it flattens and then the
    // reverse, ending each round at its own size.
    ok->runAction(
        act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(1, 1.05f, 0.952381f)),
                                          act::easeSineInOut(act::scaleBy(1, 0.952381f, 1.05f))})));

    // It takes a dismissal only once it has arrived (opacity 255).
    panel->setOpacity(250);
    // The delay equals the 0.5 s of the slide below; change them together, or the panel takes a
    // dismissal too early or too late.
    panel->runAction(act::sequence({act::delay(0.5f), act::fadeTo(0, 255)}));
    panel->runAction(act::easeSineOut(act::moveTo(0.5f, center)));
    pop_up_panel = panel;
}
