// The clock of a run: start, physics stepping, descent, difficulty, the death check, the
// pause, the continue offer and the end of the run.
#include <algorithm>
#include <cstdio>

#include "endless/phy_game_layer.h"
#include "platform/action.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"
#include "shell/screens.h"

using eng::Vec2;
namespace act = eng::act;

namespace {

using screen::text_of;

bool shown(const eng::Node& n) {
    return n.opacity() == 255;
}

}  // namespace

// --- the run's state -------------------------------------------------------------------

const char* run_state_name(RunState state) {
    switch (state) {
        case RunState::Home:
            return "Home";
        case RunState::Playing:
            return "Playing";
        case RunState::Paused:
            return "Paused";
        case RunState::ContinueOffer:
            return "ContinueOffer";
        case RunState::WaitingForVideo:
            return "WaitingForVideo";
        case RunState::GameOver:
            return "GameOver";
        case RunState::HandedOver:
            return "HandedOver";
    }
    return "?";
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
            unschedule("show_continue_timer");
            park_revive_button();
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
    if (powerup_time_on == 0) {
        block_container->stopAllActions();
        unschedule("move_block_row");
    }
    if (powerup_cannon_on == 1) unschedule("powerup_cannon");
    unschedule("difficulty_increase");
    unschedule("check_death");
}

void PhyGameLayer::on_background() {
    if (state_ == RunState::Playing) {
        pause_game(0);
        return;
    }
    dropped("background");
}

bool PhyGameLayer::on_back() {
    auto self = ptr();
    switch (state_) {
        case RunState::Home:
            if (!shown(*sound_button)) return false;
            toggle_settings(false);
            return true;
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
    aim_snapshot = cannon->rotation();
    st.setInt(profile::kPlayedTime, eng::addSaturated(st.getInt(profile::kPlayedTime), 1));
    st.flush();
    for (auto& b : balls) play::release_resting_ball(*b.sprite, 0.5f);
    reveal_blocks();
    descent_step();
    schedule_timer("move_block_row", &PhyGameLayer::move_block_row, kDescentInterval);
    schedule_timer("difficulty_increase", &PhyGameLayer::difficulty_increase, 1.0f);
    schedule_timer("check_death", &PhyGameLayer::check_death, 0.5f);
    fade_home_screen_out();
    guide_dots.setOpacity(255);
}

void PhyGameLayer::reveal_blocks() {
    const uint8_t outlineOpacity = deco == 1 ? 48 : deco == 5 ? 255 : 128;
    for (auto& b : blocks) {
        if (b.kind == play::kKindGone) continue;
        if (deco != 5) b.sprite->runAction(act::fadeTo(0.5f, 255));
        if (b.outline) b.outline->runAction(act::fadeTo(0.5f, outlineOpacity));
        if (b.label) b.label->runAction(act::fadeTo(0.5f, 255));
        if (b.kind == play::kKindCircle && b.boss == 0) {
            if (b.bonus_ball) b.bonus_ball->runAction(act::fadeTo(0.5f, 255));
            if (b.bonus_ring) b.bonus_ring->runAction(act::fadeTo(0.5f, 255));
        }
        if (b.stars == 1 && b.star) b.star->runAction(act::fadeTo(0.5f, 255));
    }
}

void PhyGameLayer::fade_home_screen_out() {
    const float cx = center.x, cy = center.y;
    eng::Node* gone[] = {
        title.get(),       upgrade_button.get(), customize_button.get(), challenge_button.get(),
        new_badge.get(),   info_badge.get(),     help_arc.get(),         help_hand.get(),
        best_badge.get(),  best_label.get(),     settings_button.get(),  sound_button.get(),
        vibe_button.get(), leader_button.get(),  gift_button.get()};
    for (eng::Node* n : gone) n->runAction(act::fadeTo(0.2f, 0));
    score_label->runAction(act::fadeTo(0.2f, 255));
    pause_button->runAction(act::sequence({act::delay(0.3f), act::fadeTo(0.2f, 255)}));
    star_icon->runAction(act::moveTo(0.2f, {cx - 79, cy + 145}));
    star_label->runAction(act::moveTo(0.2f, {cx - 68, cy + 144}));
    // In a run the balance sits left of the score: a long one shrinks rather than run
    // under it.
    star_label->setMaxWidth(kRunStarWidth, 0.4f);
    multiplier_button->stopAllActions();
    multiplier_button->runAction(act::fadeTo(0.2f, 0));
    multiplier_button->runAction(act::moveTo(0.2f, {cx, cy + 143}));
    multiplier_timer->runAction(act::moveBy(0.2f, {kTimerRunShift, 0}));
}

// Three fixed sub-steps whatever the frame time: the simulation slows down with the frame
// rate instead of taking longer steps.
void PhyGameLayer::physics_update(float dt) {
    eng::Scene* s = owning_scene();
    if (!s || !s->physicsWorld()) return;
    returns.update(dt);
    for (int i = 0; i < 3; ++i) s->physicsWorld()->step(1.0f / 180);
}

void PhyGameLayer::resume_physics() {
    scheduleUpdate([this](float dt) { physics_update(dt); });
}

// --- descent and difficulty -------------------------------------------------------------

void PhyGameLayer::descent_step() {
    double m = std::min(1.0, engine().director().frameRate() / 60.0);
    block_container->runAction(act::moveBy(kDescentInterval, {0, static_cast<float>(-25 * m)}));
}

void PhyGameLayer::move_block_row(float) {
    descent_step();
    generate_block_row();
    generate_block_row();
}

void PhyGameLayer::difficulty_increase(float) {
    difficulty = difficulty + static_cast<float>(power) * kDifficultyStep * speed_factor;
}

// --- death ------------------------------------------------------------------------------

void PhyGameLayer::check_death(float) {
    if (state_ != RunState::Playing) {
        dropped("death check");  // its timer belongs to play; only a direct call lands here
        return;
    }
    const float cy = center.y;
    const int total = static_cast<int>(blocks.size());
    bool warned = false;
    int counted = 0;
    for (int i = next_live(0); i < total && counted < 8; i = next_live(i + 1)) {
        const block& b = blocks[i];
        if (b.kind == play::kKindGone || b.kind == play::kKindPowerUp) {
            next_live_[i] = i + 1;  // changed behind the index's back
            continue;
        }
        ++counted;
        Vec2 p = block_container->convertToWorldSpace(b.sprite->position());
        if (p.y < cy - 50 && !warned) {
            warned = true;
            danger_line->runAction(act::sequence({act::fadeTo(0.25f, 255), act::fadeTo(0.25f, 0)}));
            danger_zone->runAction(act::sequence({act::fadeTo(0.25f, 24), act::fadeTo(0.25f, 0)}));
        }
        double bottom = p.y - 0.5 * (b.sprite->contentSize().height * b.sprite->scaleY());
        if (bottom < cy - 100.5) {
            on_death();
            return;
        }
    }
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
    if (pop_up == 1) return on_touch_began(convertToWorldSpace(center));
    return on_back();
}

bool PhyGameLayer::onPauseToggle() {
    if (state_ == RunState::Home || state_ == RunState::HandedOver) return false;
    toggle_pause();
    return true;  // an offer, a video, a game over: the key is the run's all the same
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

// The restart button sits where the pause button was. It appears only once the pause panel
// has finished appearing (1 s), so a quick second tap on the pause spot resumes the run
// through the help label instead of throwing it away.
static constexpr float kRestartDelay = 0.8f;

void PhyGameLayer::pause_game(int offer) {
    RunState to = offer == 0 ? RunState::Paused : RunState::ContinueOffer;
    if (!move_to(to, offer == 0 ? "pause" : "continue offer", {RunState::Playing})) return;
    if (offer == 0) {
        paused_label->runAction(act::fadeTo(0.2f, 255));
        help_label->setString(text_of("lb_resume_help"));
        help_label->runAction(act::fadeTo(0.2f, 255));
        dimmer->runAction(act::fadeTo(0.2f, 48));
        pause_button->runAction(act::fadeTo(0.2f, 0));
        restart_button->runAction(
            act::sequence({act::delay(kRestartDelay), act::fadeTo(0.2f, 255)}));
    } else {
        show_continue_option();
        help_label->setString(text_of("lb_skip_help"));
        help_label->runAction(act::sequence({act::delay(1), act::fadeTo(0.5f, 255)}));
    }
}

void PhyGameLayer::show_continue_option() {
    dimmer->runAction(act::fadeTo(0.5f, 128));
    revive_button->setPosition(center.x, center.y + 30);
    schedule_timer("show_continue_timer", &PhyGameLayer::show_continue_timer, 1.0f);
    schedule_timer("check_continue_timer", &PhyGameLayer::check_continue_timer, 0.1f);
}

void PhyGameLayer::park_revive_button() {
    revive_button->setPosition(center.x, center.y - 1000);
}

void PhyGameLayer::show_continue_timer(float) {
    --continue_countdown;
    if (continue_countdown < 0) {
        decline_continue();
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%d", continue_countdown);
    countdown_label->setString(text);
    countdown_label->runAction(
        act::sequence({act::scaleBy(0.05f, 1.1f), act::scaleBy(0.05f, 1 / 1.1f)}));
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
        screen::show_message(*this, text_of("lb_loading_video"), "HelveticaNeue-Light", 6,
                             {center.x, center.y + 108}, 6000);
        return;
    }
    move_to(RunState::WaitingForVideo, "revive", {RunState::ContinueOffer});
    schedule_timer("check_continue_timer", &PhyGameLayer::check_continue_timer, 0.1f);
    // The skip help comes back only after a while: a second tap on revive must not give
    // the run up while the video is starting.
    help_label->stopAllActions();
    help_label->setOpacity(0);
    help_label->runAction(act::sequence({act::delay(1), act::fadeTo(0.5f, 255)}));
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
    block_container->runAction(act::moveBy(0.5f, {0, 150}));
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
    if (powerup_time_on == 0) {
        descent_step();
        generate_block_row();
        schedule_timer("move_block_row", &PhyGameLayer::move_block_row, kDescentInterval);
        schedule_timer("check_death", &PhyGameLayer::check_death, 0.5f);
    }
    if (powerup_cannon_on == 1)
        schedule_timer("powerup_cannon", &PhyGameLayer::powerup_cannon, 0.1f);
    schedule_timer("difficulty_increase", &PhyGameLayer::difficulty_increase, 1.0f);
    // Also while the time power-up holds the board: the check then sees it where it stopped.
    schedule_timer("check_death", &PhyGameLayer::check_death, 0.5f);
    for (eng::Node* n :
         {static_cast<eng::Node*>(paused_label.get()), static_cast<eng::Node*>(help_label.get()),
          static_cast<eng::Node*>(dimmer.get())}) {
        n->stopAllActions();
        n->runAction(act::fadeTo(0.2f, 0));
    }
    pause_button->stopAllActions();
    pause_button->runAction(act::sequence({act::delay(0.3f), act::fadeTo(0.2f, 255)}));
    restart_button->stopAllActions();
    restart_button->runAction(act::fadeTo(0.2f, 0));
}

// --- end of the run ---------------------------------------------------------------------

RunRating rate_run(int score, int best, int power) {
    if (score >= best) return {"lb_personal_best", nullptr, 16, -1, true};
    if (score > power * 10000) return {"lb_incredible", nullptr, 18, 4, true};
    if (score > power * 5000) return {"lb_amazing", nullptr, 17, 2, true};
    if (score > power * 2000) return {"lb_great_score", nullptr, 16, 2, true};
    if (score > power * 1000) return {"lb_nice_job", nullptr, 15, 0, true};
    return {"lb_ooops", nullptr, 15, 0, false};
}

// The one way into GameOver: the result of a run is recorded here, once.
void PhyGameLayer::end_game() {
    if (!move_to(RunState::GameOver, "end",
                 {RunState::Playing, RunState::ContinueOffer, RunState::WaitingForVideo}))
        return;
    auto& e = engine();
    auto& st = e.store();
    screen::vibrate(e);
    for (const char* t :
         {"powerup_cannon", "endpowerup_ball", "endpowerup_cannon", "endpowerup_time"})
        unschedule(t);
    returns.clear();  // a ball on its way to the muzzle stays where it is
    play::stop_field_at_game_over(owning_scene(), *block_container, balls, *danger_line,
                                  *danger_zone);

    if (score >= best) st.setInt(profile::kBest, score);
    st.setInt(profile::kLast, score);
    e.gameServices().submitScore("TopScore", score);
    add_statistics();
    show_rating_message();

    help_label->setString(text_of("lb_continue_help"));
    help_label->stopAllActions();
    help_label->setOpacity(0);
    help_label->setPosition(center.x, center.y - 100);
    // Below 255 on purpose: the help-label tap must not act on it.
    help_label->runAction(act::sequence({act::delay(0.6f), act::fadeTo(0.3f, 250)}));
    star_label->runAction(act::fadeTo(0.2f, 0));
    star_icon->runAction(act::fadeTo(0.2f, 0));
    dimmer->runAction(act::fadeTo(0.3f, 225));
    scheduleOnce(
        "show_upgrade_layer", [this](float) { show_upgrade_layer(); }, 1.0f);
}

void PhyGameLayer::add_statistics() {
    auto& st = engine().store();
    auto add = [&](const char* key, int v) {
        st.setInt(key, eng::addSaturated(st.getInt(key), v));
    };
    add(profile::kTrackBall, ball_count - balls_level);
    if (ball_count >= st.getInt(profile::kTrackBall1)) st.setInt(profile::kTrackBall1, ball_count);
    add(profile::kTrackBlock, blocks_broken);
    if (blocks_broken >= st.getInt(profile::kTrackBlock1))
        st.setInt(profile::kTrackBlock1, blocks_broken);
    add(profile::kTrackPower, powerups_taken);
    if (second_chance_ > 1) add(profile::kTrackAgain, 1);
    st.flush();
}

void PhyGameLayer::show_rating_message() {
    RunRating rating = rate_run(score, best, power);
    std::string text = rating.key ? text_of(rating.key) : rating.literal;
    rating_label = eng::Label::create(engine(), text, "HelveticaNeue-Bold",
                                      static_cast<float>(rating.fontSize), {}, eng::HAlign::Left,
                                      eng::VAlign::Center);
    rating_label->setPosition(center.x, center.y + 110);
    rating_label->setColor(screen::hx("fff000"));
    rating_label->setOpacity(0);
    rating_label->setScale(1.5f);
    addChild(rating_label, 5000);
    rating_label->runAction(
        act::sequence({act::delay(0.3f), act::easeSineInOut(act::scaleTo(0.3f, 1))}));
    rating_label->runAction(act::sequence({act::delay(0.3f), act::fadeTo(0.3f, 255)}));

    eng::Engine* eng_ = &engine();
    if (rating.winSound)
        runAction(act::sequence({act::delay(0.3f), act::call([eng_](eng::Node*) {
                                     screen::delay_sound(*eng_, "win.mp3");
                                 })}));
    auto burst = [this](int side) {
        return act::call([this, side](eng::Node*) { anim_congrats(nullptr, side); });
    };
    if (rating.bursts < 0) {
        runAction(act::repeatForever(act::sequence(
            {act::delay(0.4f), burst(0), act::delay(0.2f), burst(1), act::delay(0.6f)})));
    } else {
        for (int i = 0; i < rating.bursts; ++i)
            runAction(act::sequence({act::delay(0.4f * (i + 1)), burst(i % 2)}));
    }
}

void PhyGameLayer::show_upgrade_layer() {
    auto self = ptr();
    if (!move_to(RunState::HandedOver, "upgrade screen", {RunState::GameOver})) return;
    eng::logDebug("this_star: %d", run_stars);
    if (auto up = screens::makeUpgrade(engine(), run_stars < 21 ? 1 : run_stars)) {
        if (parent()) parent()->addChild(up, 800);
        return;
    }
    // No upgrade screen to show: go on as closing it would, with a fresh home screen.
    replace_with_new_game();
}
