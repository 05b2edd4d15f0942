// Power-ups: the pick-up, its effects, and the timers that end them.
#include "endless/power_ups.h"

#include <cstdio>

#include "platform/action.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
namespace act = eng::act;

using play::clean_action;

// Applies one of three timed effects when an item is picked up: kind 1 enlarges the balls, kind 2
// makes the cannon fire by itself, and kind 3 holds the board. pick_up sets the effect's flag,
// schedules a named timer on the layer to end it, and adds visuals timed to the same duration. The
// run's state is reached only through the links, so link and set_cannon must both come before the
// first pick-up. Pausing the cannon stops its shots but leaves its flag set, which is what lets
// resume_cannon start them again.
PowerUps::PowerUps(eng::Engine& engine, eng::Node& layer, const Board& board, const RunSetup& setup)
    : engine_(engine), layer_(layer), board_(board), setup_(setup) {}

void PowerUps::set_cannon(std::shared_ptr<eng::Sprite> cannon, std::shared_ptr<eng::Sprite> base) {
    cannon_ = std::move(cannon);
    cannon_base_ = std::move(base);
}

bool PowerUps::active(int kind) const {
    // Slot 0 is a filler so that kind can be the index: active(2) reads cannon_on_. The range test
    // comes first and keeps other kinds from reading outside the array.
    const int flags[4] = {0, ball_on_, cannon_on_, time_on_};
    return kind >= 1 && kind <= 3 && flags[kind] == 1;
}

void PowerUps::pick_up(int kind, eng::Node& item) {
    auto& e = engine_;
    const float dur = kDuration;
    const eng::Color3 color = Board::powerup_color(kind);
    const Vec2 center = setup_.center;
    screen::delay_sound(e, "levelup.mp3");

    auto tint = eng::Sprite::createWithImage(e, "background_solid.png");
    tint->setPosition(center);
    tint->setScale(3);
    tint->setColor(color);
    tint->setOpacity(225);
    layer_.addChild(tint, 1);
    // The steps add up to dur: 0.2 fading, dur - 1.2 waiting, and five blinks of 0.2 that warn
    // during the last second. With a dur of 10 that is 0.2 + 8.8 + 1.0, so dur must stay above
    // 1.2.
    tint->runAction(
        act::sequence({act::fadeTo(0.2f, kind == 3 ? 32 : 16), act::delay(dur - 1.2f),
                       act::repeat(act::sequence({act::fadeTo(0.1f, 32), act::fadeTo(0.1f, 0)}), 5),
                       clean_action()}));

    if (kind == 1) {
        ball_on_ = 1;
        for (auto& b : board_.balls()) b.sprite->runAction(act::scaleTo(0.2f, 0.3f));
        layer_.schedule(
            "endpowerup_ball", [this](float) { end_ball(); }, dur);
    } else if (kind == 2) {
        // Set before resume_cannon, which does nothing while the flag is not 1.
        cannon_on_ = 1;
        resume_cannon();
        layer_.schedule(
            "endpowerup_cannon", [this](float) { end_cannon(); }, dur);
    } else {
        time_on_ = 1;
        links_.hold_board();
        layer_.schedule(
            "endpowerup_time", [this](float) { end_time(); }, dur);
    }

    char file[32];
    std::snprintf(file, sizeof file, "txt_power%d.png", kind);
    auto banner = eng::Sprite::createWithImage(e, file);
    banner->setPosition(center.x, center.y + 40);
    banner->setOpacity(0);
    banner->setScale(1.5f);
    layer_.addChild(banner, 5000);
    // Movement and fading run side by side, 2 s each; the fading one ends with the clean-up.
    banner->runAction(act::sequence(
        {act::easeSineInOut(act::scaleTo(0.2f, 1)), act::delay(1.6f), act::moveBy(0.2f, {0, 40})}));
    banner->runAction(act::sequence(
        {act::fadeTo(0.2f, 255), act::delay(1.6f), act::fadeTo(0.2f, 0), clean_action()}));

    auto ring = eng::Sprite::createWithFrame(e, "circle_ring.png");
    // The position is taken over unchanged, so the item is expected to hang in the board's
    // container, as the ring does.
    ring->setPosition(item.position());
    ring->setScale(0.65f);
    ring->setColor(color);
    board_.container()->addChild(ring, 100);
    ring->runAction(act::easeSineOut(act::scaleBy(0.5f, 1.5f)));
    ring->runAction(act::sequence({act::fadeTo(0.5f, 0), clean_action()}));

    // The cannon keeps the effect's colour until dur is over; holding the board does not colour
    // it.
    if (kind == 1 || kind == 2) {
        cannon_->setColor(color);
        cannon_->runAction(act::sequence({act::delay(dur), act::tintTo(0, hx("444444"))}));
    }

    Vec2 mid{cannon_base_->contentSize().width / 2, cannon_base_->contentSize().height / 2};
    struct Part {
        const char* frame;
        float scale;
        eng::Color3 color;
        int z;
    };
    // A dial behind the cannon base: the coloured half circle lies between a full circle of its
    // own size and a smaller one that leaves just its rim in view. It makes half a turn in dur, 18
    // degrees a second if dur is 10.
    const Part parts[] = {{"circle.png", 1, hx("444444"), -1},
                          {"circle.png", 1.125f, hx("444444"), -3},
                          {"circle_half.png", 1.125f, color, -2}};
    for (const Part& part : parts) {
        auto s = eng::Sprite::createWithFrame(e, part.frame);
        s->setPosition(mid);
        s->setScale(part.scale);
        s->setColor(part.color);
        cannon_base_->addChild(s, part.z);
        if (part.z == -2)
            s->runAction(act::sequence({act::rotateBy(dur, -180), clean_action()}));
        else
            s->runAction(act::sequence({act::delay(dur), clean_action()}));
    }

    ++taken_;
    // Comes last because the ring needed the item's position.
    play::remove_by_action(item);
}

void PowerUps::end_ball() {
    layer_.unschedule("endpowerup_ball");
    ball_on_ = 0;  // balls shrink back when they next reach the cannon
}

// Ends both the shots and the timer that led here. With the flag at 0, a later resume_cannon does
// not start firing again.
void PowerUps::end_cannon() {
    layer_.unschedule("powerup_cannon");
    layer_.unschedule("endpowerup_cannon");
    cannon_on_ = 0;
}

// Outside play the hold is kept and the check repeats every 0.5 s, so the board may be released up
// to half a second after play resumes. Unscheduling first leaves a single timer under the name.
// Once the run is over nothing is released.
void PowerUps::end_time() {
    layer_.unschedule("endpowerup_time");
    if (links_.over()) return;
    if (!links_.playing()) {
        // The rows stay frozen while the run is paused or a continue offer is open.
        layer_.schedule(
            "endpowerup_time", [this](float) { end_time(); }, 0.5f);
        return;
    }
    time_on_ = 0;
    links_.release_board();
}

void PowerUps::pause_cannon() {
    if (cannon_on_ == 1) layer_.unschedule("powerup_cannon");
}

void PowerUps::resume_cannon() {
    if (cannon_on_ != 1) return;
    // Ten shots a second, until pause_cannon, end_cannon or stop removes the timer.
    layer_.schedule(
        "powerup_cannon", [this](float) { links_.fire_special(); }, 0.1f);
}

// Cancels the timers only. The flags keep their values, so active can still report an effect
// afterwards.
void PowerUps::stop() {
    for (const char* t :
         {"powerup_cannon", "endpowerup_ball", "endpowerup_cannon", "endpowerup_time"})
        layer_.unschedule(t);
}
