// Power-ups, stars and the decorative effects of the endless game.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "endless/phy_game_layer.h"
#include "platform/action.h"
#include "play/background.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
namespace act = eng::act;

namespace {

eng::ActionPtr clean() {
    return act::call([](eng::Node* n) { screen::sp_clean(n); });
}

}  // namespace

// --- power-ups --------------------------------------------------------------------------

void PhyGameLayer::pick_up_power_up(int kind, eng::Node& item) {
    auto& e = engine();
    const float dur = kPowerUpDuration;
    const eng::Color3 color = powerup_color(kind);
    screen::delay_sound(e, "levelup.mp3");

    auto tint = eng::Sprite::createWithImage(e, "background_solid.png");
    tint->setPosition(center);
    tint->setScale(3);
    tint->setColor(color);
    tint->setOpacity(225);
    addChild(tint, 1);
    tint->runAction(act::sequence(
        {act::fadeTo(0.2f, kind == 3 ? 32 : 16), act::delay(dur - 1.2f),
         act::repeat(act::sequence({act::fadeTo(0.1f, 32), act::fadeTo(0.1f, 0)}), 5), clean()}));

    if (kind == 1) {
        powerup_ball_on = 1;
        for (auto& b : balls) b.sprite->runAction(act::scaleTo(0.2f, 0.3f));
        schedule_timer("endpowerup_ball", &PhyGameLayer::endpowerup_ball, dur);
    } else if (kind == 2) {
        powerup_cannon_on = 1;
        schedule_timer("powerup_cannon", &PhyGameLayer::powerup_cannon, 0.1f);
        schedule_timer("endpowerup_cannon", &PhyGameLayer::endpowerup_cannon, dur);
    } else {
        powerup_time_on = 1;
        block_container->stopAllActions();
        unschedule("move_block_row");
        unschedule("check_death");
        schedule_timer("endpowerup_time", &PhyGameLayer::endpowerup_time, dur);
    }

    char file[32];
    std::snprintf(file, sizeof file, "txt_power%d.png", kind);
    auto banner = eng::Sprite::createWithImage(e, file);
    banner->setPosition(center.x, center.y + 40);
    banner->setOpacity(0);
    banner->setScale(1.5f);
    addChild(banner, 5000);
    banner->runAction(act::sequence(
        {act::easeSineInOut(act::scaleTo(0.2f, 1)), act::delay(1.6f), act::moveBy(0.2f, {0, 40})}));
    banner->runAction(
        act::sequence({act::fadeTo(0.2f, 255), act::delay(1.6f), act::fadeTo(0.2f, 0), clean()}));

    auto ring = eng::Sprite::createWithFrame(e, "circle_ring.png");
    ring->setPosition(item.position());
    ring->setScale(0.65f);
    ring->setColor(color);
    block_container->addChild(ring, 100);
    ring->runAction(act::easeSineOut(act::scaleBy(0.5f, 1.5f)));
    ring->runAction(act::sequence({act::fadeTo(0.5f, 0), clean()}));

    if (kind == 1 || kind == 2) {
        cannon->setColor(color);
        cannon->runAction(act::sequence({act::delay(dur), act::tintTo(0, hx("444444"))}));
    }

    Vec2 mid{cannon_base->contentSize().width / 2, cannon_base->contentSize().height / 2};
    struct Part {
        const char* frame;
        float scale;
        eng::Color3 color;
        int z;
    };
    const Part parts[] = {{"circle.png", 1, hx("444444"), -1},
                          {"circle.png", 1.125f, hx("444444"), -3},
                          {"circle_half.png", 1.125f, color, -2}};
    for (const Part& part : parts) {
        auto s = eng::Sprite::createWithFrame(e, part.frame);
        s->setPosition(mid);
        s->setScale(part.scale);
        s->setColor(part.color);
        cannon_base->addChild(s, part.z);
        if (part.z == -2)
            s->runAction(act::sequence({act::rotateBy(dur, -180), clean()}));
        else
            s->runAction(act::sequence({act::delay(dur), clean()}));
    }

    ++powerups_taken;
    play::remove_by_action(item);
}

void PhyGameLayer::endpowerup_ball(float) {
    unschedule("endpowerup_ball");
    powerup_ball_on = 0;  // balls shrink back when they next reach the cannon
}

void PhyGameLayer::powerup_cannon(float) {
    generate_a_special_ball();
}

void PhyGameLayer::endpowerup_cannon(float) {
    unschedule("powerup_cannon");
    unschedule("endpowerup_cannon");
    powerup_cannon_on = 0;
}

void PhyGameLayer::endpowerup_time(float) {
    unschedule("endpowerup_time");
    if (state_ == RunState::GameOver || state_ == RunState::HandedOver) return;
    if (state_ != RunState::Playing) {
        // The rows stay frozen while the run is paused or a continue offer is open.
        schedule_timer("endpowerup_time", &PhyGameLayer::endpowerup_time, 0.5f);
        return;
    }
    powerup_time_on = 0;
    descent_step();
    generate_block_row();
    schedule_timer("move_block_row", &PhyGameLayer::move_block_row, kDescentInterval);
    schedule_timer("check_death", &PhyGameLayer::check_death, 0.5f);
}

// --- stars ------------------------------------------------------------------------------

static void fly_star(eng::Engine& e, eng::Node& layer, Vec2 from, Vec2 to, float d, int z) {
    auto star = eng::Sprite::createWithFrame(e, "star_color.png");
    star->setPosition(from);
    star->setScale(0.5f);
    layer.addChild(star, z);
    star->runAction(
        act::sequence({act::delay(d), act::easeSineOut(act::moveBy(1, {to.x - from.x, 0}))}));
    star->runAction(
        act::sequence({act::delay(d), act::easeSineIn(act::moveBy(1, {0, to.y - from.y}))}));
    star->runAction(act::sequence({act::delay(d), act::rotateBy(1, 360)}));
    star->runAction(act::sequence({act::delay(d), act::delay(1), act::scaleBy(0.3f, 1.2f),
                                   act::scaleBy(0.3f, 0.8333333f), clean()}));
}

void PhyGameLayer::award_stars(Vec2 fromWorld, int count) {
    auto& e = engine();
    Vec2 from = convertToNodeSpace(fromWorld);
    Vec2 to = star_icon->position();
    auto arrive = [this] { return act::call([this](eng::Node*) { update_star(); }); };
    for (int k = 1; k <= count; ++k) {
        float d = (k - 1) * 0.05f;
        fly_star(e, *this, from, to, d, 300);
        runAction(act::sequence({act::delay(d + 1), arrive()}));
        if (star_multiplier == 2) {
            fly_star(e, *this, from, to, d + 0.3f, 299);
            runAction(act::sequence({act::delay(d + 0.3f + 1), arrive()}));
        }
    }
}

void PhyGameLayer::update_star() {
    // A balance at the 32-bit limit stays there: counting on would wrap it negative.
    if (star_count < INT_MAX) ++star_count;
    ++run_stars;
    engine().store().setInt(profile::kStar, star_count);
    engine().store().flushSoon();  // on disk within a second, one write for many stars
    char text[16];
    std::snprintf(text, sizeof text, "%d", star_count);
    star_label->setString(text);
    star_label->runAction(act::sequence({act::easeSineOut(act::scaleBy(0.3f, 1.1f)),
                                         act::easeSineIn(act::scaleTo(0.3f, 0.9090909f))}));
}

void PhyGameLayer::sync_star(float) {
    star_count = engine().store().getInt(profile::kStar);
    char text[16];
    std::snprintf(text, sizeof text, "%d", star_count);
    star_label->setString(text);
    if (state_ == RunState::Home) layout_star_group();
}

void PhyGameLayer::star_multiplier_timer(float) {
    if (star_multiplier <= 1) return;
    auto& st = engine().store();
    long now = static_cast<long>(engine().clock().now());
    long end = st.getInt(profile::kStarMultiplierTime);
    if (now < end) {
        long r = end - now;
        char text[32];
        std::snprintf(text, sizeof text, "x 2  %02ld:%02ld", r / 60, r % 60);
        multiplier_label->setString(text);
        return;
    }
    star_multiplier = 1;
    st.setInt(profile::kStarMultiplier, 1);
    st.setInt(profile::kStarMultiplierTime, 0);
    st.flush();
    multiplier_timer->runAction(
        act::sequence({act::delay(0.5f), act::easeSineOut(act::moveBy(1, {0, 20}))}));
    if (state_ == RunState::Home) {
        multiplier_button->setOpacity(255);
        multiplier_button->runAction(act::sequence(
            {act::delay(0.5f),
             act::easeSineOut(act::moveTo(1, {center.x, center.y + kMultiplierButtonY}))}));
    }
}

// --- decorations ------------------------------------------------------------------------

void PhyGameLayer::anim_background(float) {
    play::anim_background(engine(), *this, {center, visible, theme_index, palette.colors});
}

void PhyGameLayer::anim_congrats(eng::Node*, int side) {
    play::congrats_burst(engine(), *this, center, visible, side);
}
