/*
 * Each tick picks one theme's decoration, places its sprites at random and hands them to actions,
 * so no list of live pieces is kept. A spawner gets an invisible sprite from piece() and starts
 * several actions that run side by side on it. fade_life() is the clock: its three times set how
 * long the piece lives, and its last step takes the piece off the layer. Places and strengths are
 * random, so the order of the draws is part of the behaviour.
 */
#include "play/background.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "platform/action.h"
#include "platform/sprite.h"
#include "play/play_rules.h"
#include "shell/screen_helpers.h"

namespace act = eng::act;
using eng::Vec2;

namespace play {
namespace {

// Gives 0 to n - 1. For n of 0 or less it returns 0 without drawing, which also avoids a division
// by zero.
long roll(long n) {
    return n > 0 ? lrand48() % n : 0;
}

// Six sideways sways of 2 s, each with its own draw.
eng::ActionPtr sway(const std::function<float()>& dx) {
    // dx() is called six times while the list is built, not while the sway plays, so these draws
    // all come before those of the caller's next statement.
    std::vector<eng::ActionPtr> steps;
    for (int i = 0; i < 6; ++i) steps.push_back(act::easeSineInOut(act::moveBy(2, {dx(), 0})));
    return act::sequence(std::move(steps));
}

// The clean-up has to stay last. With 1, 10 and 1 a piece lives 12 s, as long as its fall and its
// six sways.
eng::ActionPtr fade_life(uint8_t to, float in, float hold, float out) {
    return act::sequence(
        {act::fadeTo(in, to), act::delay(hold), act::fadeTo(out, 0), clean_action()});
}

std::shared_ptr<eng::Sprite> piece(eng::Engine& e, eng::Node& layer, const std::string& frame,
                                   Vec2 at, eng::Color3 color) {
    auto s = eng::Sprite::createWithFrame(e, frame);
    s->setPosition(at);
    s->setOpacity(0);
    s->setColor(color);
    layer.addChild(s, 1);
    return s;
}

void falling(eng::Engine& e, eng::Node& layer, const Stage& st, bool leaf, eng::Color3 color) {
    const int W = static_cast<int>(st.visible.width);
    char frame[24];
    std::snprintf(frame, sizeof frame, leaf ? "leaf%d.png" : "snow%d.png",
                  static_cast<int>(roll(2) + 1));
    // Leaves start from the centre rightwards because their sways only go left, each by 0 to 29
    // units; snow sways both ways and starts across the whole width.
    float x = leaf ? st.center.x + roll(W) : st.center.x + roll(W) - W / 2;
    float y = st.visible.height - roll(40);
    auto s = piece(e, layer, frame, {x, y}, color);
    s->setScale(e.random().uniform() * 0.5f + (leaf ? 0.3f : 0.1f));
    float spin = static_cast<float>(roll(720));
    s->runAction(act::rotateBy(12, spin));
    s->runAction(act::moveBy(12, {0, static_cast<float>(-250 - roll(30))}));
    if (leaf)
        s->runAction(sway([] { return static_cast<float>((-lrand48()) % 30); }));
    else
        s->runAction(sway([] { return static_cast<float>(roll(60) - 30); }));
    s->runAction(fade_life(static_cast<uint8_t>(roll(64) + 32), 1, 10, 1));
}

void heart(eng::Engine& e, eng::Node& layer, const Stage& st, eng::Color3 color) {
    const int W = static_cast<int>(st.visible.width);
    float x = st.center.x + roll(W) - W / 2;
    float y = st.center.y - 0.5f * st.visible.height + roll(100);
    auto s = piece(e, layer, "heart.png", {x, y}, color);
    s->setScale(e.random().uniform() * 0.8f + 0.1f);
    // rock is 5 to 84. Starting at minus half of it keeps the swing centred: 40 rocks between -20
    // and 20. The swing has no end of its own and stops when fade_life() removes the heart.
    int rock = static_cast<int>(roll(80) + 5);
    s->setRotation(static_cast<float>(-(rock / 2)));
    s->runAction(act::moveBy(12, {0, static_cast<float>(roll(150) + 150)}));
    s->runAction(sway([] { return static_cast<float>(roll(100) - 50); }));
    s->runAction(act::repeatForever(
        act::sequence({act::easeSineInOut(act::rotateBy(2, static_cast<float>(rock))),
                       act::easeSineInOut(act::rotateBy(2, static_cast<float>(-rock)))})));
    s->runAction(fade_life(static_cast<uint8_t>(roll(48) + 18), 1, 10, 1));
}

void flower(eng::Engine& e, eng::Node& layer, const Stage& st, eng::Color3 color) {
    const int W = static_cast<int>(st.visible.width), H = static_cast<int>(st.visible.height);
    float x = st.center.x + roll(W) - W / 2;
    float y = st.center.y + roll(H) - H / 2;
    auto s = piece(e, layer, "flower.png", {x, y}, color);
    s->setScale(e.random().uniform() * 0.5f + 0.5f);
    s->runAction(act::rotateBy(3, static_cast<float>(roll(180))));
    s->runAction(act::scaleTo(3, 2 * e.random().uniform()));
    s->runAction(fade_life(64, 1, 1, 1));
}

void streak(eng::Engine& e, eng::Node& layer, const Stage& st, eng::Color3 color) {
    float x = st.center.x + roll(200) - 100;
    auto s = piece(e, layer, "diamond.png", {x, st.visible.height + 10}, color);
    // The narrow scale makes a thin line, and the tilt follows its path: 71 across for 350 down is
    // about 11 degrees.
    s->setScale(0.05f, 1);
    s->setRotation(11);
    s->runAction(act::moveBy(e.random().uniform() * 0.2f + 1.2f, {-71, -350}));
    s->runAction(fade_life(static_cast<uint8_t>(roll(64) + 32), 0.2f, 1, 0.2f));
}

}  // namespace

void anim_background(eng::Engine& e, eng::Node& layer, const Stage& st) {
    // Drawn before the size check on purpose of replay: swapping the two would shift the later
    // draws.
    eng::Color3 color = st.colors[roll(6)];
    if (st.visible.width <= 0 || st.visible.height <= 0) return;
    switch (st.themeIndex) {
        case 1:
            falling(e, layer, st, false, color);
            break;
        case 2:
            falling(e, layer, st, true, color);
            break;
        case 3:
            heart(e, layer, st, color);
            break;
        case 4:
            flower(e, layer, st, color);
            break;
        case 5:
            for (int i = 0; i < 3; ++i) streak(e, layer, st, color);
            break;
        default:
            break;
    }
}

}  // namespace play
