// The run's state machine: start, the per-frame physics step, pause, the continue offer
// and the end of the run. Each state's entry and exit steps decide which parts run.
#include <algorithm>
#include <cstdio>

#include "endless/phy_game_layer.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "play/state_names.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"
#include "shell/screens.h"

using eng::Vec2;
using screen::text_of;

// --- the run's state -------------------------------------------------------------------

const char* run_state_name(RunState state) {
    static constexpr const char* kNames[] = {
        "Home", "Playing", "Paused", "ContinueOffer", "WaitingForVideo", "GameOver", "HandedOver"};
    return play::state_name(state, kNames);
}

bool PhyGameLayer::dropped(const char* event) const {
    eng::logDebug("run: %s dropped in %s", event, run_state_name(state_));
    return false;
}

bool PhyGameLayer::move_to(RunState to, const char* event, std::initializer_list<RunState> from) {
    if (std::find(from.begin(), from.end(), state_) == from.end()) return dropped(event);
    RunState leaving = state_;
    state_ = to;
    exit_state(leaving, to);
    return true;
}

// What a state started, it stops: its timers, and the buttons only it shows.
void PhyGameLayer::exit_state(RunState leaving, RunState to) {
    switch (leaving) {
        case RunState::Home:
            unschedule("sync_star");
            unschedule("check_continue_timer");
            break;
        case RunState::Playing:
            stop_run_clock();
            break;
        case RunState::ContinueOffer:
            offer_.close();
            if (to != RunState::WaitingForVideo) unschedule("check_continue_timer");
            break;
        case RunState::WaitingForVideo:
            unschedule("check_continue_timer");
            break;
        case RunState::Paused:
        case RunState::GameOver:
        case RunState::HandedOver:
            break;
    }
}

// The run's clock stops where it is: physics, descent (unless the time power-up already
// holds it), the special-ball cannon, difficulty and the death check.
void PhyGameLayer::stop_run_clock() {
    unscheduleUpdate();
    unschedule("resume_physics");  // a second chance's delayed restart must not outlive it
    if (!power_ups_.time_on()) clock_.stop_descent();
    power_ups_.pause_cannon();
    clock_.stop_watch();
}

void PhyGameLayer::on_background() {
    if (state_ == RunState::Playing) {
        pause_game(0);
        return;
    }
    dropped("background");
}

bool PhyGameLayer::back_in_state() {
    auto self = ptr();
    switch (state_) {
        case RunState::Home:
            return home_.close_settings();
        case RunState::Playing:
        case RunState::Paused:
            return toggle_pause();
        case RunState::ContinueOffer:
        case RunState::WaitingForVideo:
        case RunState::GameOver:
            dropped("back");
            return true;  // taken: the offer and the result have their own ways out
        case RunState::HandedOver:
            break;
    }
    return false;
}

// --- start and the per-frame step -------------------------------------------------------

void PhyGameLayer::start_game() {
    if (!move_to(RunState::Playing, "start", {RunState::Home})) return;
    auto& st = engine().store();
    aim_snapshot_ = cannon_->rotation();
    st.setInt(profile::kPlayedTime, eng::addSaturated(st.getInt(profile::kPlayedTime), 1));
    st.flush();
    for (auto& b : board_.balls()) play::release_resting_ball(*b.sprite, 0.5f);
    board_.reveal();
    clock_.start();
    home_.fade_out();
    hud_.show_for_run();
    guide_dots_.setOpacity(255);
}

// Three fixed sub-steps of 1/180 s in every game tick: the tick is 1/60 s whatever the
// display does, so the balls keep pace with the board's timers at any refresh rate.
void PhyGameLayer::physics_update(float dt) {
    eng::Scene* s = owning_scene();
    if (!s || !s->physicsWorld()) return;
    returns_.update(dt);
    for (int i = 0; i < 3; ++i) s->physicsWorld()->step(1.0f / 180);
}

void PhyGameLayer::resume_physics() {
    scheduleUpdate([this](float dt) { physics_update(dt); });
}

void PhyGameLayer::check_death(float) {
    clock_.check_death();
}

void PhyGameLayer::on_death() {
    auto& e = engine();
    if (second_chance_ != 0) {
        end_game();
    } else if (e.store().getInt(profile::kAndroidVideoReady) == 1) {
        second_chance_ = 1;
        pause_game(1);
    } else if (e.adPlugin().isAvailable(rewarded::kPlacement)) {
        second_chance_ = 1;
        pause_game(1);
        rewarded::android_load_reward_ad(e);
    } else {
        e.adPlugin().cache(rewarded::kPlacement);
        rewarded::android_load_reward_ad(e);
        end_game();
    }
}

// --- pause and continue -----------------------------------------------------------------

bool PhyGameLayer::onBack() {
    // An unlock announcement on the home screen goes as a tap on it would.
    if (home_.announcing()) return on_touch_began(convertToWorldSpace(setup_.center));
    return back_in_state();
}

bool PhyGameLayer::onPauseToggle() {
    if (state_ == RunState::Home || state_ == RunState::HandedOver) return false;
    toggle_pause();
    return true;  // an offer, a video, a game over: the key is the run's all the same
}

bool PhyGameLayer::onSoundToggle() {
    home_.toggle_sound();
    return true;
}

bool PhyGameLayer::toggle_pause() {
    if (state_ == RunState::Playing)
        pause_game(0);
    else if (state_ == RunState::Paused)
        resume_game(0);
    else
        return false;
    return true;
}

void PhyGameLayer::pause_game(int offer) {
    RunState to = offer == 0 ? RunState::Paused : RunState::ContinueOffer;
    if (!move_to(to, offer == 0 ? "pause" : "continue offer", {RunState::Playing})) return;
    if (offer == 0) {
        hud_.show_paused();
    } else {
        hud_.dim(0.5f, 128);
        offer_.show();
        schedule(
            "check_continue_timer", [this](float dt) { check_continue_timer(dt); }, 0.1f);
        hud_.show_offer_help();
    }
}

// However the offer ends without a continue (declined, run out, the video closed early
// or given up on), the run ends here, and its result is recorded once by end_game.
void PhyGameLayer::decline_continue() {
    if (state_ != RunState::ContinueOffer && state_ != RunState::WaitingForVideo) {
        dropped("decline");
        return;
    }
    end_game();
}

void PhyGameLayer::request_continue_video() {
    if (state_ != RunState::ContinueOffer) {
        dropped("revive");
        return;
    }
    auto& e = engine();
    auto& st = e.store();
    screen::play_button_sound(e);
    // The continue writes nothing into the mailbox: a completed video that no screen asked
    // a reward of is a continue. A value left by an earlier request would turn this
    // video's completion into that reward, so the mailbox starts idle.
    if (int left = st.getInt(profile::kVideoContinue); left != profile::mailbox::kIdle) {
        eng::logLine("run: mailbox %d left over at the continue request, cleared", left);
        st.setInt(profile::kVideoContinue, profile::mailbox::kIdle);
        st.flush();
    }
    // With nothing to show, the plugin is asked to cache first.
    rewarded::VideoRequest request;
    request.cacheBeforeLoad = true;
    if (rewarded::request_reward_video(e, request) == rewarded::VideoBranch::Loading) {
        // No video is coming: the offer stays open, its countdown running, so the player
        // may try again once one has loaded or let the offer end.
        screen::show_message(*this, text_of(engine(), "lb_loading_video"), "HelveticaNeue-Light", 6,
                             {setup_.center.x, setup_.center.y + 108}, 6000);
        return;
    }
    move_to(RunState::WaitingForVideo, "revive", {RunState::ContinueOffer});
    schedule(
        "check_continue_timer", [this](float dt) { check_continue_timer(dt); }, 0.1f);
    // The skip help comes back only after a while: a second tap on revive must not give
    // the run up while the video is starting.
    hud_.show_help_later();
}

void PhyGameLayer::check_continue_timer(float) {
    int v = engine().store().getInt(profile::kVideoContinue);
    if (v != profile::mailbox::kContinueClosed && v != profile::mailbox::kClosedNoReward &&
        v != profile::mailbox::kDoubleStarClosed)
        return;  // idle, or a video still on its way
    auto& st = engine().store();
    st.setInt(profile::kVideoContinue, 0);
    st.flush();
    poll_mailbox(v);
}

// A result of the mailbox, taken: each state acts only on the result of the video it asked
// for; any other is stale (an earlier screen's video, or one given up on) and dropped.
void PhyGameLayer::poll_mailbox(int v) {
    using namespace profile::mailbox;
    if (state_ == RunState::Home && v == kDoubleStarClosed) {
        replace_with_new_game();
    } else if (state_ == RunState::Home && v == kClosedNoReward) {
        // a double-star video closed early: nothing to do
    } else if (state_ == RunState::WaitingForVideo && v == kContinueClosed) {
        second_chance();
    } else if (state_ == RunState::WaitingForVideo && v == kClosedNoReward) {
        decline_continue();
    } else {
        char event[32];
        std::snprintf(event, sizeof event, "video result %d", v);
        dropped(event);
    }
}

void PhyGameLayer::second_chance() {
    if (state_ != RunState::WaitingForVideo) {
        dropped("second chance");
        return;
    }
    second_chance_ = 2;
    board_.slide(0.5f, {0, 150});
    resume_game(1);
}

void PhyGameLayer::resume_game(int delayed) {
    if (!move_to(RunState::Playing, "resume", {RunState::Paused, RunState::WaitingForVideo}))
        return;
    if (delayed == 1)
        scheduleOnce(
            "resume_physics", [this](float) { resume_physics(); }, 0.5f);
    else
        resume_physics();
    if (!power_ups_.time_on()) clock_.restart_descent();
    power_ups_.resume_cannon();
    clock_.run_difficulty();
    // Also while the time power-up holds the board: the check then sees it where it stopped.
    clock_.watch_death();
    hud_.show_playing();
}

// --- end of the run ---------------------------------------------------------------------

// The one way into GameOver: the result of a run is recorded here, once.
void PhyGameLayer::end_game() {
    if (!move_to(RunState::GameOver, "end",
                 {RunState::Playing, RunState::ContinueOffer, RunState::WaitingForVideo}))
        return;
    auto& e = engine();
    auto& st = e.store();
    screen::vibrate(e);
    power_ups_.stop();
    returns_.clear();  // a ball on its way to the muzzle stays where it is
    board_.stop_at_game_over(owning_scene(), *danger_line_, *danger_zone_);

    const int score = board_.score();
    if (score >= setup_.best) st.setInt(profile::kBest, score);
    st.setInt(profile::kLast, score);
    e.gameServices().submitScore("TopScore", score);
    add_statistics();
    hud_.show_game_over(score, setup_.best, setup_.power);
    scheduleOnce(
        "show_upgrade_layer", [this](float) { show_upgrade_layer(); }, 1.0f);
}

void PhyGameLayer::add_statistics() {
    auto& st = engine().store();
    auto add = [&](const char* key, int v) {
        st.setInt(key, eng::addSaturated(st.getInt(key), v));
    };
    const int balls = board_.ball_count(), broken = board_.blocks_broken();
    add(profile::kTrackBall, balls - setup_.balls_level);
    if (balls >= st.getInt(profile::kTrackBall1)) st.setInt(profile::kTrackBall1, balls);
    add(profile::kTrackBlock, broken);
    if (broken >= st.getInt(profile::kTrackBlock1)) st.setInt(profile::kTrackBlock1, broken);
    add(profile::kTrackPower, power_ups_.taken());
    if (second_chance_ > 1) add(profile::kTrackAgain, 1);
    st.flush();
}

void PhyGameLayer::show_upgrade_layer() {
    auto self = ptr();
    if (!move_to(RunState::HandedOver, "upgrade screen", {RunState::GameOver})) return;
    const int stars = hud_.run_stars();
    eng::logDebug("this_star: %d", stars);
    if (auto up = screens::makeUpgrade(engine(), stars < 21 ? 1 : stars)) {
        if (parent()) parent()->addChild(up, 800);
        return;
    }
    // No upgrade screen to show: go on as closing it would, with a fresh home screen.
    replace_with_new_game();
}
