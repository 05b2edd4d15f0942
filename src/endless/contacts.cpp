// What a ball does to what it touches, and the making of balls.
#include <cstdio>
#include <cstdlib>

#include "endless/phy_game_layer.h"
#include "platform/action.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
namespace act = eng::act;

void PhyGameLayer::generate_a_ball(float x, float y, bool resting) {
    ++ball_count;
    auto sprite = play::make_ball(engine(), ball_index, {x, y}, play::kTagBallBase + ball_count,
                                  run_started() ? 255 : 253, resting);
    addChild(sprite, 80);
    balls.push_back({sprite});
    update_ball_count_label();
}

void PhyGameLayer::generate_a_special_ball() {
    addChild(play::fire_special_ball(launcher()), 80);
}

bool PhyGameLayer::on_contact_begin(eng::PhysicsContact& contact) {
    if (state_ == RunState::GameOver || state_ == RunState::HandedOver) return true;
    play::ContactRoute route = play::route_contact(contact);
    switch (route.route) {
        case play::Route::Bounce:
            return true;
        case play::Route::CannonBase: {
            eng::Node& ball = *route.ball;
            if (ball.tag() != play::kTagSpecialBall) {
                // In double precision a ball at 0.2f reads above 0.2; one already at its
                // size gets no action (nothing to repair, and nothing to allocate).
                double scale = ball.scaleX();
                if (powerup_ball_on == 0 && scale > 0.2 && ball.scaleX() != 0.2f)
                    ball.runAction(act::scaleTo(0.2f, 0.2f));
                else if (powerup_ball_on == 1 && scale < 0.3)
                    ball.runAction(act::scaleTo(0.2f, 0.3f));
            }
            return play::cannon_base_rule(launcher(), ball);
        }
        case play::Route::Floor:
            return play::floor_rule(*route.ball, route.otherTag);
        case play::Route::PickUp:
            return pick_up_rule(*route.ball, *route.other);
        case play::Route::Block:
            return block_rule(*route.ball, *route.other);
    }
    return true;
}

bool PhyGameLayer::pick_up_rule(eng::Node&, eng::Node& item) {
    int kind = item.tag() - 10;
    if (kind < 1 || kind > 3) return false;
    const int flags[4] = {0, powerup_ball_on, powerup_cannon_on, powerup_time_on};
    if (flags[kind] == 1) return false;  // the item stays and the ball passes through
    pick_up_power_up(kind, item);
    return false;
}

bool PhyGameLayer::block_rule(eng::Node& ball, eng::Node& node) {
    // Unarmed balls (opacity 253) pass through; under the glow style the block's main
    // sprite is invisible, so the ball alone decides.
    if (deco != 5) {
        if (node.opacity() != 255 || ball.opacity() != 255) return false;
    } else if (node.opacity() != 255 && ball.opacity() != 255) {
        return false;
    }
    int index = node.tag() - play::kTagBlockBase;
    if (index < 0 || index >= static_cast<int>(blocks.size())) return false;
    block& b = blocks[index];
    if (b.kind == play::kKindGone) return false;  // broke earlier in this step
    int d = play::ball_damage(ball, power);
    if (b.hits > d)
        hit_block(b, d);
    else
        break_block(b, index);
    char text[16];
    std::snprintf(text, sizeof text, "%d", score);
    score_label->setString(text);
    return true;
}

void PhyGameLayer::hit_block(block& b, int d) {
    b.hits -= d;
    score = static_cast<int>(score + d * kScorePerDamage);
    char text[16];
    b.label->setString(play::number_text(b.hits, b.kind == play::kKindTriangle, text));
    const float reference = ball_count * base_strength;
    set_block_color(*b.sprite, b.hits, reference);
    if (deco == 5 && b.outline) set_block_color(*b.outline, b.hits, reference);
    if (b.flash) flashes.start(*b.flash, b.sprite->color());
}

void PhyGameLayer::break_block(block& b, int index) {
    auto& e = engine();
    const int n = b.hits;
    score = static_cast<int>(score + n * kScorePerDamage);  // only the remaining points count
    ++blocks_broken;
    const int kind = b.kind;
    mark_gone(index);
    const Vec2 p = block_container->convertToWorldSpace(b.sprite->position());

    if (kind == play::kKindCircle && b.boss == 0) {
        play::circle_reward(e, *this, *block_container, *b.sprite, b.bonus_ball.get(), deco, p,
                            [this](eng::Node* n, Vec2 at) { generate_ball_delay(n, at.x, at.y); });
    } else {
        play::BurstParams bp;
        int range = static_cast<int>(ball_count * difficulty);
        bp.colorValue = static_cast<int>(lrand48() % (range > 0 ? range : 1)) / 4;
        play::set_theme_particles(bp, theme_index);
        if (b.boss == 1) {
            bp.count *= 2;
            bp.multiplier *= 2;
        }
        bp.particleFrame = particle_frame;
        bp.colorReference = ball_count * base_strength;
        bp.palette = palette;
        play::break_burst(e, *this, p, *b.sprite, b.sprite->color(), kind, deco, bp);
    }
    if (b.label) play::remove_by_action(*b.label);
    play::remove_by_action(*b.sprite);

    if (b.stars > 0) {
        int cohort = e.store().getInt(profile::kMixpanelCohort);
        screen::delay_sound(e, cohort == profile::cohort::kShootSound ? "coin2.mp3" : "star.mp3");
        Vec2 from = b.star ? b.star->worldPosition() : p;
        if (b.star) {
            b.star->setOpacity(0);
            play::remove_by_action(*b.star);
        }
        award_stars(from, b.stars);
        b.stars = 0;
    }
}
