// How a challenge is decided: contacts, the bottom line, the countdown, the type-3
// cannon, the result panel with its bookkeeping, and the ways out.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "challenge/cha_game_layer.h"
#include "challenge/challenge_layer.h"
#include "platform/action.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/saturate.h"
#include "play/game_layer.h"
#include "play/state_names.h"
#include "shell/game_services.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"
#include "shell/screens.h"

using eng::Vec2;
using screen::hx;
using screen::label;
using screen::text_of;
namespace act = eng::act;
using play::clean_action;

namespace {

eng::ActionPtr reveal_later() {
    return act::sequence({act::delay(1), act::fadeTo(0.5f, 255)});
}

}  // namespace

// --- result panel -----------------------------------------------------------------------

void ChaGameLayer::build_result_panel() {
    auto& e = engine();
    result_panel = eng::Sprite::createWithImage(e, "popup_back.png");
    result_panel->setPosition(center.x, center.y - 1000);
    result_panel->setColor(hx("191919"));
    result_panel->setOpacity(128);
    addChild(result_panel, 5000);
    const float w = result_panel->contentSize().width, h = result_panel->contentSize().height;
    auto face = eng::Sprite::createWithImage(e, "popup_back.png");
    face->setPosition(w / 2, h / 2);
    face->setOpacity(225);
    face->setScale(1.03f, 1.02f);
    result_panel->addChild(face, -1);
    close_mark = eng::Sprite::createWithImage(e, "b_close.png");
    close_mark->setPosition(w / 2 + 53, h / 2 + 76);
    close_mark->setScale(0.7f);
    close_mark->setOpacity(0);
    result_panel->addChild(close_mark, 30);

    char text[96];
    std::snprintf(text, sizeof text, "%s %d", text_of("lb_challenge").c_str(),
                  challenge_number + 1);
    heading_label = label(e, text, "HelveticaNeue-Medium", 10, {w / 2, h / 2 + 60});
    result_panel->addChild(heading_label, 10);
    tier_label = label(e, "", "HelveticaNeue-Medium", 6, {w / 2, h / 2 + 50});
    result_panel->addChild(tier_label, 10);
    result_label = label(e, text_of("lb_passed"), "KohinoorTelugu-Light", 20, {w / 2, h / 2 + 35});
    result_panel->addChild(result_label, 10);
    // The goal keeps to the room between the result and the reward caption: a long one
    // shrinks rather than run into either.
    panel_goal = label(e, goal_text, "HelveticaNeue-Medium", 8, {w / 2, h / 2 + 8.5f}, {80, 23});
    panel_goal->setColor(hx("ffb400"));
    result_panel->addChild(panel_goal, 10);
    reward_caption = label(e, text_of("lb_reward"), "HelveticaNeue-Thin", 10, {w / 2, h / 2 - 10});
    result_panel->addChild(reward_caption, 10);
    std::snprintf(text, sizeof text, "%d", reward);
    reward_label = label(e, text, "HelveticaNeue-Medium", 12, {});
    reward_label->setAnchor({0, 0.5f});
    reward_label->setAlignment(eng::HAlign::Left, eng::VAlign::Center);
    reward_label->setColor(hx("ffd300"));
    const float aw = reward_label->contentSize().width;
    reward_label->setPosition(w / 2 - aw / 2 + 8, h / 2 - 30);
    result_panel->addChild(reward_label, 20);
    reward_star = eng::Sprite::createWithFrame(e, "star_color.png");
    reward_star->setPosition(w / 2 - aw / 2 - 2, h / 2 - 30);
    reward_star->setScale(0.5f);
    result_panel->addChild(reward_star, 20);
    tick = eng::Sprite::createWithFrame(e, "check.png");
    tick->setPosition(w / 2, h / 2 - 30);
    tick->setScale(0.65f);
    result_panel->addChild(tick, 10);

    panel_button = eng::Sprite::createWithImage(e, "b_rectangle_rounded.png");
    panel_button->setPosition(w / 2, h / 2 - 58);
    panel_button->setColor(hx("00a7de"));
    panel_button->setScale(0.7f);
    panel_button->setOpacity(0);
    panel_button->runAction(
        act::repeatForever(act::sequence({act::easeSineInOut(act::scaleBy(1, 1.05f, 0.952381f)),
                                          act::easeSineInOut(act::scaleBy(1, 0.952381f, 1.05f))})));
    result_panel->addChild(panel_button, 10);
    button_label = label(e, text_of("lb_back"), "HelveticaNeue-Bold", 13, {w / 2, h / 2 - 58});
    button_label->setOpacity(0);
    result_panel->addChild(button_label, 10);

    retry_area = eng::Sprite::createWithFrame(e, "square.png");
    retry_area->setPosition(center.x, center.y - 58);
    retry_area->setScale(1.5f, 0.8f);
    retry_area->setOpacity(1);
    addChild(retry_area, -1);
}

// --- the challenge's state ------------------------------------------------------------

const char* challenge_state_name(ChallengeState state) {
    static constexpr const char* kNames[] = {"Ready", "Playing", "Paused",
                                             "Won",   "Lost",    "HandedOver"};
    return play::state_name(state, kNames);
}

bool ChaGameLayer::dropped(const char* event) const {
    eng::logDebug("challenge: %s dropped in %s", event, challenge_state_name(state_));
    return false;
}

bool ChaGameLayer::clock_runs() const {
    return state_ == ChallengeState::Playing ||
           (state_ == ChallengeState::Ready && (type == 3 || type == 4 || type == 6));
}

// Everything that moves the game on: physics, the type's own timer, and in play the
// descent with the bottom-line check.
void ChaGameLayer::start_clock(bool descent) {
    scheduleUpdate([this](float dt) { physics_update(dt); });
    if (type == 3) schedule_timer("powerup_cannon", &ChaGameLayer::powerup_cannon, 0.1f);
    if (type == 4 || type == 6)
        schedule_timer("challenge_timer", &ChaGameLayer::challenge_timer, 0.02f);
    if (!descent) return;
    block_container->runAction(act::moveBy(kDescentInterval, {0, -25.0f * descent_speed * pace()}));
    schedule_timer("move_block_row", &ChaGameLayer::move_block_row, kDescentInterval);
    schedule_timer("check_death", &ChaGameLayer::check_death, 0.5f);
}

void ChaGameLayer::stop_clock() {
    unscheduleUpdate();
    unschedule("powerup_cannon");
    unschedule("challenge_timer");
    unschedule("move_block_row");
    unschedule("check_death");
    block_container->stopAllActions();
}

void ChaGameLayer::pause_game() {
    if (!clock_runs()) {
        dropped("pause");
        return;
    }
    paused_from_ = state_;
    state_ = ChallengeState::Paused;
    stop_clock();
    aim.end();
    paused_label->runAction(act::fadeTo(0.2f, 255));
    resume_label->runAction(act::fadeTo(0.2f, 255));
    fade_cover->stopAllActions();
    fade_cover->runAction(act::fadeTo(0.2f, 48));
}

void ChaGameLayer::resume_game() {
    if (state_ != ChallengeState::Paused) {
        dropped("resume");
        return;
    }
    state_ = paused_from_;
    start_clock(state_ == ChallengeState::Playing);
    for (eng::Node* n :
         {static_cast<eng::Node*>(paused_label.get()), static_cast<eng::Node*>(resume_label.get()),
          static_cast<eng::Node*>(fade_cover.get())}) {
        n->stopAllActions();
        n->runAction(act::fadeTo(0.2f, 0));
    }
}

void ChaGameLayer::on_background() {
    if (clock_runs())
        pause_game();
    else
        dropped("background");
}

bool ChaGameLayer::on_back() {
    auto self = ptr();
    switch (state_) {
        case ChallengeState::Ready:
            leave(false);
            return true;
        case ChallengeState::Playing:
            pause_game();
            return true;
        case ChallengeState::Paused:
            resume_game();
            return true;
        case ChallengeState::Won:
        case ChallengeState::Lost:
            if (close_mark->opacity() == 255)
                leave(false);
            else
                dropped("back");
            return true;
        case ChallengeState::HandedOver:
            break;
    }
    return false;
}

// --- touches ----------------------------------------------------------------------------

bool ChaGameLayer::on_touch_began(Vec2 world) {
    auto self = ptr();  // leaving removes this layer inside the handler
    Vec2 p = convertToNodeSpace(world);
    if (state_ == ChallengeState::HandedOver) return dropped("tap"), true;
    if (back_button->opacity() == 255 && screen::check_button_click(*back_button, p)) {
        screen::play_button_sound(engine());
        leave(false);
        return true;
    }
    switch (state_) {
        case ChallengeState::Ready:
        case ChallengeState::Playing:
            aim.begin(p, launch_point, center.x, cannon->rotation());
            if (state_ == ChallengeState::Ready) start_game();
            break;
        case ChallengeState::Paused:
            if (resume_label->opacity() == 255)
                resume_game();
            else
                dropped("tap");
            break;
        case ChallengeState::Won:
        case ChallengeState::Lost:
            // The panel is left once its close mark has appeared (1.5 s after the end).
            if (close_mark->opacity() != 255) {
                dropped("tap");
                break;
            }
            screen::play_button_sound(engine());
            leave(state_ == ChallengeState::Lost && retry_area->opacity() == 255 &&
                  screen::check_button_click(*retry_area, p));
            break;
        case ChallengeState::HandedOver:
            break;
    }
    return true;
}

void ChaGameLayer::on_touch_moved(Vec2 world) {
    if (state_ != ChallengeState::Playing) return;  // moves are too many to log
    float angle = 0;
    if (play::follow_aim(aim, *this, world, launch_point, center.x, angle))
        shift_cannon_angle(angle);
}

void ChaGameLayer::on_touch_ended(Vec2) {
    aim.end();
}

void ChaGameLayer::leave(bool retry) {
    auto self = ptr();
    if (state_ == ChallengeState::HandedOver) return;
    state_ = ChallengeState::HandedOver;
    auto& e = engine();
    eng::Node* p = parent();
    if (retry) {
        if (auto next = screens::makeChallengeGame(e); next && p) p->addChild(next, 100, 10002);
    } else if (auto sel = screens::makeChallengeSelection(e); sel && p) {
        p->addChild(sel, 800);
    }
    remove_layer();
}

void ChaGameLayer::remove_layer() {
    auto self = ptr();
    if (touch_listener_ >= 0) removeTouchListener(touch_listener_);
    touch_listener_ = -1;
    removeFromParent();
}

// --- contacts ---------------------------------------------------------------------------

bool ChaGameLayer::on_contact_begin(eng::PhysicsContact& contact) {
    if (state_ != ChallengeState::Ready && state_ != ChallengeState::Playing) return true;
    play::ContactRoute route = play::route_contact(contact);
    switch (route.route) {
        case play::Route::Bounce:
            return true;
        case play::Route::CannonBase:
            return play::cannon_base_rule(launcher(), *route.ball);
        case play::Route::Floor:
            return play::floor_rule(*route.ball, route.otherTag);
        case play::Route::PickUp:
            return cherry_rule(*route.other);
        case play::Route::Block:
            return block_rule(*route.ball, *route.other);
    }
    return true;
}

bool ChaGameLayer::cherry_rule(eng::Node& item) {
    eng::PhysicsBody* body = item.physicsBody();
    // Two balls may reach one cherry in the same step; it is collected once.
    if (!body || body->contactTestBitmask() == 0) return false;
    screen::delay_sound(engine(), "levelup.mp3");
    play::set_bitmasks(*body, 0, 0, 0);
    item.runAction(act::sequence({act::fadeTo(0.5f, 0), clean_action()}));
    item.runAction(act::scaleBy(0.5f, 1.2f));
    if (item.tag() == 11 && type == 6) {
        ++progress;
        if (progress >= goal_amount) end_game(1);
    }
    return false;
}

bool ChaGameLayer::block_rule(eng::Node& ballNode, eng::Node& node) {
    int index = node.tag() - play::kTagBlockBase;
    if (index < 0 || index >= static_cast<int>(blocks.size())) return false;
    block& b = blocks[index];
    if (b.kind == play::kKindGone || b.kind == play::kKindPowerUp) return false;
    int d = play::ball_damage(ballNode, kDamageUnit);
    if (b.hits > d)
        hit_block(b, d);
    else
        break_block(b);
    return true;
}

void ChaGameLayer::hit_block(block& b, int d) {
    b.hits -= d;
    char text[16];
    b.label->setString(play::number_text(b.hits, false, text));
    set_block_color(*b.sprite, b.hits, multiplier * 12.5f);
    if (deco == 5 && b.outline) set_block_color(*b.outline, b.hits, kFragmentBase * 12.5f);
    if (b.flash)
        play::flash_hit(*b.flash, deco == 5 && b.outline ? b.outline->color() : b.sprite->color());
}

void ChaGameLayer::break_block(block& b) {
    auto& e = engine();
    if (type >= 1 && type <= 4) {
        --progress;
        if (progress <= 0) end_game(1);
    } else if (type == 5) {
        ++progress;
        char text[16];
        std::snprintf(text, sizeof text, "%d", progress);
        status_label->setString(text);
        if (progress >= goal_amount) end_game(1);
    }
    ++broken_count;

    const int kind = b.kind;
    b.kind = play::kKindGone;
    const Vec2 p = block_container->convertToWorldSpace(b.sprite->position());
    if (kind == play::kKindCircle) {
        play::circle_reward(e, *this, *block_container, *b.sprite, b.bonus_ball.get(), deco, p,
                            [this](eng::Node* n, Vec2 at) { generate_ball_delay(n, at.x, at.y); });
    } else {
        play::BurstParams bp;
        int range = static_cast<int>((ball_count + 1) * kFragmentBase);
        bp.colorValue = static_cast<int>(lrand48() % (range > 0 ? range : 1)) / 4;
        play::set_theme_particles(bp, theme_index);
        bp.particleFrame = particle_frame;
        bp.colorReference = multiplier * 12.5f;
        bp.palette = palette;
        eng::Color3 outline = deco == 5 && b.outline ? b.outline->color() : b.sprite->color();
        play::break_burst(e, *this, convertToNodeSpace(p), *b.sprite, outline, kind, deco, bp);
    }
    if (b.label) play::remove_by_action(*b.label);
    play::remove_by_action(*b.sprite);
}

// --- timers -----------------------------------------------------------------------------

void ChaGameLayer::check_death(float) {
    if (type == 4 || type == 6) return;
    const int n = static_cast<int>(blocks.size());
    while (first_live_ < n && (blocks[first_live_].kind == play::kKindGone ||
                               blocks[first_live_].kind == play::kKindPowerUp))
        ++first_live_;
    if (first_live_ >= n) return;
    const float y = blocks[first_live_].sprite->worldPosition().y;
    if (y < center.y - 50) {
        danger_line->runAction(act::sequence({act::fadeTo(0.25f, 255), act::fadeTo(0.25f, 0)}));
        danger_zone->runAction(act::sequence({act::fadeTo(0.25f, 24), act::fadeTo(0.25f, 0)}));
    }
    if (y < center.y - 88) end_game(0);
}

void ChaGameLayer::challenge_timer(float) {
    time_left = static_cast<float>(time_left - 0.02 * pace());
    char text[32];
    // A last step may overshoot zero; the clock never shows a negative time.
    std::snprintf(text, sizeof text, "%0.2lfs",
                  time_left > 0 ? static_cast<double>(time_left) : 0.0);
    status_label->setString(text);
    if (time_left <= 0) end_game(0);
}

void ChaGameLayer::powerup_cannon(float) {
    generate_a_special_ball();
}

// --- the end ----------------------------------------------------------------------------

// The one way into Won or Lost: the game is decided and recorded here, once.
void ChaGameLayer::end_game(int won) {
    if (state_ != ChallengeState::Ready && state_ != ChallengeState::Playing) {
        dropped(won == 1 ? "win" : "loss");
        return;
    }
    auto& e = engine();
    auto& st = e.store();
    stop_clock();
    state_ = won == 1 ? ChallengeState::Won : ChallengeState::Lost;
    decided_ = true;
    play::stop_field_at_game_over(scene(), *block_container, balls, *danger_line, *danger_zone);
    st.setInt(profile::kTrackBlock,
              eng::addSaturated(st.getInt(profile::kTrackBlock), broken_count));
    st.flush();

    result_panel->setOpacity(255);
    result_panel->runAction(act::easeSineOut(act::moveTo(0.2f, center)));
    if (won == 1)
        show_won();
    else
        show_lost();
    for (eng::Node* n :
         {static_cast<eng::Node*>(button_label.get()), static_cast<eng::Node*>(panel_button.get()),
          static_cast<eng::Node*>(close_mark.get())})
        n->runAction(reveal_later());
    game_services::submit_top_challenges(e);
    fade_cover->stopAllActions();
    fade_cover->runAction(act::fadeTo(0.3f, 128));
}

void ChaGameLayer::show_won() {
    auto& e = engine();
    auto& st = e.store();
    runAction(act::sequence(
        {act::delay(0.3f), act::call([&e](eng::Node*) { screen::delay_sound(e, "win.mp3"); })}));
    runAction(act::repeatForever(
        act::sequence({act::delay(0.4f), act::call([this](eng::Node* n) { anim_congrats(n, 0); }),
                       act::delay(0.2f), act::call([this](eng::Node* n) { anim_congrats(n, 1); }),
                       act::delay(1.5f)})));
    if (tier >= 3) {
        reward_label->setOpacity(0);
        reward_star->setOpacity(0);
        tick->setOpacity(255);
        return;
    }
    tier_label->setString(tier == 2   ? text_of("lb_grandmaster")
                          : tier == 1 ? text_of("lb_expert")
                                      : "");
    reward_label->setOpacity(255);
    reward_star->setOpacity(255);
    tick->setOpacity(0);
    st.setInt(profile::challengeTier(challenge_number), tier + 1);
    st.setInt(profile::kTrackChallenge, eng::addSaturated(st.getInt(profile::kTrackChallenge), 1));
    st.flush();
    int cohort = st.getInt(profile::kMixpanelCohort);
    screen::delay_sound(e, cohort == profile::cohort::kShootSound ? "coin2.mp3" : "star.mp3");
    fly_star();
    reward_pending_ = true;
    runAction(act::sequence({act::delay(1), act::call([this](eng::Node*) { update_star(); })}));
}

void ChaGameLayer::fly_star() {
    auto& e = engine();
    const Vec2 start = convertToNodeSpace(reward_star->worldPosition());
    const Vec2 icon{center.x - 79, center.y + 145};
    auto star = eng::Sprite::createWithFrame(e, "star_color.png");
    star->setPosition(start);
    star->setScale(0.5f);
    addChild(star, 2000);
    star->runAction(act::easeSineOut(act::moveBy(1, {icon.x - start.x, 0})));
    star->runAction(act::easeSineIn(act::moveBy(1, {0, icon.y - start.y})));
    star->runAction(act::rotateBy(1, 360));
    star->runAction(act::sequence({act::delay(1), act::delay(1), act::scaleBy(0.3f, 1.2f),
                                   act::scaleBy(0.3f, 0.8333333f), clean_action()}));
}

void ChaGameLayer::show_lost() {
    const float w = result_panel->contentSize().width, h = result_panel->contentSize().height;
    heading_label->setPosition(w / 2, h / 2 + 40);
    result_label->setPosition(w / 2, h / 2 + 10);
    result_label->setString(text_of("lb_failed"));
    panel_goal->setPosition(w / 2, h / 2 - 20);
    reward_caption->setOpacity(0);
    reward_label->setOpacity(0);
    reward_star->setOpacity(0);
    tick->setOpacity(0);
    retry_area->setOpacity(255);
    button_label->setString(text_of("lb_again"));
}

void ChaGameLayer::update_star() {
    if (!reward_pending_) return;
    reward_pending_ = false;
    auto& st = engine().store();
    // From the stored balance: a video may have paid stars during the game.
    star_balance =
        static_cast<int>(std::min<int64_t>(INT_MAX, int64_t{st.getInt(profile::kStar)} + reward));
    st.setInt(profile::kStar, star_balance);
    // The tier of this win is already stored; the stars it paid must survive too.
    st.flush();
    char text[16];
    std::snprintf(text, sizeof text, "%d", star_balance);
    star_label->setString(text);
    star_label->runAction(act::sequence({act::easeSineOut(act::scaleBy(0.3f, 1.1f)),
                                         act::easeSineIn(act::scaleTo(0.3f, 0.9090909f))}));
}
