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

// --- the challenge's state ------------------------------------------------------------

const char* challenge_state_name(ChallengeState state) {
    static constexpr const char* kNames[] = {"Ready", "Playing", "Paused",
                                             "Won",   "Lost",    "HandedOver"};
    return play::state_name(state, kNames);
}

// The result is false in every case, so a handler can log and refuse in one return.
bool ChaGameLayer::dropped(const char* event) const {
    eng::logDebug("challenge: %s dropped in %s", event, challenge_state_name(state_));
    return false;
}

// Before play, time passes just for goals with a cannon or a countdown. With other goals a pause
// in Ready is dropped, as there is nothing to stop.
bool ChaGameLayer::clock_runs() const {
    return state_ == ChallengeState::Playing ||
           (state_ == ChallengeState::Ready && (goal_.has_cannon() || goal_.has_countdown()));
}

// Everything that moves the game on: physics, the type's own timer, and in play the
// descent with the bottom-line check.
void ChaGameLayer::start_clock(bool descent) {
    scheduleUpdate([this](float dt) { physics_update(dt); });
    if (goal_.has_cannon()) schedule_timer("powerup_cannon", &ChaGameLayer::powerup_cannon, 0.1f);
    if (goal_.has_countdown())
        schedule_timer("challenge_timer", &ChaGameLayer::challenge_timer, 0.02f);
    if (!descent) return;
    // Lowers the blocks by 25 units per step of descent_speed, scaled by pace(): speed 2 at pace 1
    // gives 50 units. The move lasts as long as the move_block_row interval, so the two keep step.
    board_.container()->runAction(
        act::moveBy(kDescentInterval, {0, -25.0f * setup_.descent_speed * pace()}));
    schedule_timer("move_block_row", &ChaGameLayer::move_block_row, kDescentInterval);
    schedule_timer("check_death", &ChaGameLayer::check_death, 0.5f);
}

// Undoes whatever start_clock set up, whichever timers the goal uses. Stopping the container's
// actions halts a descent step where it is.
void ChaGameLayer::stop_clock() {
    unscheduleUpdate();
    unschedule("powerup_cannon");
    unschedule("challenge_timer");
    unschedule("move_block_row");
    unschedule("check_death");
    board_.container()->stopAllActions();
}

void ChaGameLayer::pause_game() {
    if (!clock_runs()) {
        dropped("pause");
        return;
    }
    // Saved before state_ is overwritten, so that a game paused in Ready returns to Ready and not
    // to play.
    paused_from_ = state_;
    state_ = ChallengeState::Paused;
    stop_clock();
    aim_.end();
    hud_.show_paused();
}

void ChaGameLayer::resume_game() {
    if (state_ != ChallengeState::Paused) {
        dropped("resume");
        return;
    }
    state_ = paused_from_;
    // A game resumed into Ready gets its physics and goal timers back, but no descent.
    start_clock(state_ == ChallengeState::Playing);
    hud_.hide_paused();
}

void ChaGameLayer::on_background() {
    if (clock_runs())
        pause_game();
    else
        dropped("background");
}

// Returns true when the key was used up here, even if it was dropped; a layer that has handed over
// returns false. Leaving by this key goes to the selection, after a loss too. self keeps the layer
// alive while leave removes it.
bool ChaGameLayer::onBack() {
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
            if (result_.takes_touches())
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
    eng::Sprite& back = *hud_.back_button();
    // Checked ahead of the state, so the button also works while paused. It counts once fully
    // faded in; before play its opacity is 0 and a touch there aims instead.
    if (back.opacity() == 255 && screen::check_button_click(back, p)) {
        screen::play_button_sound(engine());
        leave(false);
        return true;
    }
    switch (state_) {
        case ChallengeState::Ready:
        case ChallengeState::Playing:
            // The touch that starts the game also begins the aim, so the player can go on dragging
            // without lifting the finger.
            aim_.begin(p, setup_.launch_point, setup_.center.x, cannon_->rotation());
            if (state_ == ChallengeState::Ready) start_game();
            break;
        case ChallengeState::Paused:
            // The text needs 0.2 s to fade in, so a tap right after pausing does not resume by
            // accident.
            if (hud_.resume_label()->opacity() == 255)
                resume_game();
            else
                dropped("tap");
            break;
        case ChallengeState::Won:
        case ChallengeState::Lost:
            // The panel is left once its close mark has appeared (1.5 s after the end).
            if (!result_.takes_touches()) {
                dropped("tap");
                break;
            }
            screen::play_button_sound(engine());
            // After a loss, a touch on the retry area starts over; a touch elsewhere, or after a
            // win, goes to the selection.
            leave(state_ == ChallengeState::Lost && result_.asks_retry(p));
            break;
        case ChallengeState::HandedOver:
            break;
    }
    return true;
}

void ChaGameLayer::on_touch_moved(Vec2 world) {
    if (state_ != ChallengeState::Playing) return;  // moves are too many to log
    float angle = 0;
    if (play::follow_aim(aim_, *this, world, setup_.launch_point, setup_.center.x, angle))
        shift_cannon_angle(angle);
}

void ChaGameLayer::on_touch_ended(Vec2) {
    aim_.end();
}

// The state changes first, so a second call does nothing. The parent is read and the next screen
// added before this layer is removed, because removal cuts the link to the parent.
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
    // -1 stands for no listener, so a repeated call does not remove it twice.
    if (touch_listener_ >= 0) removeTouchListener(touch_listener_);
    touch_listener_ = -1;
    removeFromParent();
}

// --- contacts ---------------------------------------------------------------------------

bool ChaGameLayer::on_contact_begin(eng::PhysicsContact& contact) {
    // Balls may still touch things once the game is paused or decided; such contacts no longer
    // count towards the goal or hit blocks.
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
            return board_.hit(*route.ball, *route.other);
    }
    return true;
}

bool ChaGameLayer::cherry_rule(eng::Node& item) {
    eng::PhysicsBody* body = item.physicsBody();
    // Two balls may reach one cherry in the same step; it is collected once.
    if (!body || body->contactTestBitmask() == 0) return false;
    screen::delay_sound(engine(), "levelup.mp3");
    // Clearing the masks is what makes the check above turn away the second ball, since the item
    // stays on for its half-second fade.
    play::set_bitmasks(*body, 0, 0, 0);
    item.runAction(act::sequence({act::fadeTo(0.5f, 0), clean_action()}));
    item.runAction(act::scaleBy(0.5f, 1.2f));
    // Items with other tags vanish the same way but do not reach the goal.
    if (item.tag() == 11 && goal_.cherry_collected()) end_game(1);
    return false;
}

// A block breaks: the goal counts it, and the break counter shows the count.
void ChaGameLayer::on_block_breaking() {
    const bool won = goal_.block_broken();
    // The counter is updated before the game ends, so the winning break is shown too.
    if (goal_.shows_counter()) hud_.set_counter(goal_.counter_text());
    if (won) end_game(1);
}

// --- timers -----------------------------------------------------------------------------

void ChaGameLayer::check_death(float) {
    if (!goal_.watches_the_line()) return;
    play::Danger danger = board_.check_danger();
    if (danger.warn) {
        // The flash takes 0.5 s in all, the interval of this check, so repeated warnings follow on
        // from one another.
        danger_line_->runAction(act::sequence({act::fadeTo(0.25f, 255), act::fadeTo(0.25f, 0)}));
        danger_zone_->runAction(act::sequence({act::fadeTo(0.25f, 24), act::fadeTo(0.25f, 0)}));
    }
    if (danger.dead) end_game(0);
}

// The elapsed time passed in is not used: tick gets pace() on each call. The text is set before
// ending, so the last value stays in view.
void ChaGameLayer::challenge_timer(float) {
    const bool over = goal_.tick(pace());
    hud_.set_counter(goal_.counter_text());
    if (over) end_game(0);
}

// --- the end ----------------------------------------------------------------------------

// The one way into Won or Lost: the game is decided and recorded here, once.
void ChaGameLayer::end_game(int won) {
    // The first decision stands. If the last block breaks and the time runs out together, the
    // later call is dropped.
    if (state_ != ChallengeState::Ready && state_ != ChallengeState::Playing) {
        dropped(won == 1 ? "win" : "loss");
        return;
    }
    auto& e = engine();
    auto& st = e.store();
    stop_clock();
    state_ = won == 1 ? ChallengeState::Won : ChallengeState::Lost;
    decided_ = true;
    board_.stop_at_game_over(scene(), *danger_line_, *danger_zone_);
    // Broken blocks count towards the total after a win or a loss; the saturated sum stops at the
    // limit instead of wrapping.
    st.setInt(profile::kTrackBlock,
              eng::addSaturated(st.getInt(profile::kTrackBlock), board_.blocks_broken()));
    st.flush();

    result_.rise();
    if (won == 1)
        show_won();
    else
        result_.show_lost();
    result_.reveal();
    game_services::submit_top_challenges(e);
    hud_.dim_for_result();
}

void ChaGameLayer::show_won() {
    auto& e = engine();
    auto& st = e.store();
    runAction(act::sequence(
        {act::delay(0.3f), act::call([&e](eng::Node*) { screen::delay_sound(e, "win.mp3"); })}));
    // Repeats until the layer goes, as the layer itself runs the action.
    runAction(act::repeatForever(act::sequence(
        {act::delay(0.4f), act::call([this](eng::Node*) { anim_congrats(0); }), act::delay(0.2f),
         act::call([this](eng::Node*) { anim_congrats(1); }), act::delay(1.5f)})));
    const int tier = setup_.tier;
    result_.show_won(tier);
    // A finished challenge still celebrates, but stores no tier and pays no stars.
    if (tier >= 3) return;
    // Winning at tier 0 stores 1. setup_.tier keeps its old value, so panel and reward still match
    // the tier played. The flush comes before the star's flight, so the win is kept if the game
    // closes during it.
    st.setInt(profile::challengeTier(setup_.challenge_number), tier + 1);
    st.setInt(profile::kTrackChallenge, eng::addSaturated(st.getInt(profile::kTrackChallenge), 1));
    st.flush();
    int cohort = st.getInt(profile::kMixpanelCohort);
    screen::delay_sound(e, cohort == profile::cohort::kShootSound ? "coin2.mp3" : "star.mp3");
    fly_star();
    // The payment waits a second for the star to fly; the flag marks it as still owed.
    reward_pending_ = true;
    runAction(act::sequence({act::delay(1), act::call([this](eng::Node*) { update_star(); })}));
}

// The reward's star flies to the balance in the top bar.
void ChaGameLayer::fly_star() {
    // The same point where the HUD puts the star icon in play; the two must change together.
    const Vec2 icon{setup_.center.x - 79, setup_.center.y + 145};
    play::fly_star(engine(), *this, result_.reward_star_point(), icon, 2000, 0, 2);
}

void ChaGameLayer::update_star() {
    if (!reward_pending_) return;
    // Cleared before paying, so another call cannot pay the reward twice.
    reward_pending_ = false;
    hud_.pay(setup_.reward);
}
