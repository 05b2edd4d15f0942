// Set-up of the endless-game layer: profile, screen, field, cannon, starting board, and
// the dispatch of taps on its buttons.
#include "endless/phy_game_layer.h"

#include <cstdio>

#include "platform/action.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/touch.h"
#include "play/static_field.h"
#include "shell/catalogue.h"
#include "shell/daily_calendar.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/profile_read.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"
#include "shell/screens.h"

using eng::Vec2;
using screen::frame;
using screen::hx;
using screen::image;
using screen::label;
using screen::middle_of;
using screen::text_of;
namespace act = eng::act;

std::shared_ptr<PhyGameLayer> PhyGameLayer::create(eng::Engine& engine) {
    auto layer = std::make_shared<PhyGameLayer>(engine);
    if (!layer->init()) return nullptr;
    return layer;
}

PhyGameLayer::PhyGameLayer(eng::Engine& engine)
    : eng::Layer(engine), query_(make_run_query(*this)) {}
PhyGameLayer::~PhyGameLayer() = default;

void PhyGameLayer::schedule_timer(const char* name, void (PhyGameLayer::*fn)(float),
                                  float interval) {
    schedule(
        name, [this, fn](float dt) { (this->*fn)(dt); }, interval);
}

bool PhyGameLayer::init() {
    auto& e = engine();
    e.seeder().seedWithTime(e.clock().now());
    scheduleUpdate([this](float dt) { physics_update(dt); });
    char sound[32];
    std::snprintf(sound, sizeof sound, "%sbutton.mp3", "sound/");
    button_sound_ = sound;
    firing_sound_ = std::string("sound/") + play::firing_sound(e);
    schedule(
        "hit_flashes", [this](float dt) { flashes.update(dt); }, 0);

    schedule_timer("star_multiplier_timer", &PhyGameLayer::star_multiplier_timer, 1.0f);
    schedule_timer("check_continue_timer", &PhyGameLayer::check_continue_timer, 0.1f);

    eng::TouchHandlers handlers;
    handlers.began = [this](const eng::Touch& t) { return on_touch_began(t.location); };
    handlers.moved = [this](const eng::Touch& t) { on_touch_moved(t.location); };
    handlers.ended = [this](const eng::Touch& t) { on_touch_ended(t.location); };
    handlers.cancelled = [this](const eng::Touch& t) { on_touch_ended(t.location); };
    touch_listener_ = addTouchListener(8, handlers);

    for (const char* atlas : {"animation.plist", "anim.plist", "customize.plist"})
        e.resources().loadAtlas(atlas);

    e.store().setInt(profile::kVideoContinue, 0);
    e.store().flush();

    read_profile();
    if (theme_index > 0) schedule_timer("anim_background", &PhyGameLayer::anim_background, 0.5f);

    build_screen();
    place_starting_balls();
    for (int i = 0; i < 5; ++i) generate_block_row();
    if (trying == 1)
        start_game();
    else
        create_pop_up();
    schedule_timer("sync_star", &PhyGameLayer::sync_star, 0.1f);
    return true;
}

void PhyGameLayer::onEnter() {
    eng::Layer::onEnter();
    contacts_.attach(owning_scene(), this,
                     [this](eng::PhysicsContact& c) { return on_contact_begin(c); });
    if (life_cycle_listener_ < 0) {
        std::weak_ptr<PhyGameLayer> weak =
            std::static_pointer_cast<PhyGameLayer>(shared_from_this());
        life_cycle_listener_ = engine().addLifeCycleListener([weak](bool toBackground) {
            if (auto self = weak.lock(); self && toBackground) self->on_background();
        });
    }
}

void PhyGameLayer::onExit() {
    contacts_.detach(owning_scene());
    if (life_cycle_listener_ >= 0) engine().removeLifeCycleListener(life_cycle_listener_);
    life_cycle_listener_ = -1;
    eng::Layer::onExit();
}

eng::Scene* PhyGameLayer::owning_scene() const {
    return scene();
}

play::Launcher PhyGameLayer::launcher() {
    return {&engine(), cannon.get(), launch_point, speed_factor, &returns, &firing_sound_};
}

// --- profile --------------------------------------------------------------------------

void PhyGameLayer::read_profile() {
    auto& e = engine();
    auto& st = e.store();
    center = visibleCenter();
    visible = visibleSize();
    launch_point = {center.x, center.y - 120};
    best = st.getInt(profile::kBest);
    last = st.getInt(profile::kLast);
    star_count = st.getInt(profile::kStar);

    // A lent ball or theme is used for one run and starts it at once.
    if (int o = st.getInt(profile::kOverideBall); o >= 1) {
        ball_index = o;
        st.setInt(profile::kOverideBall, 0);
        st.flush();
        trying = 1;
    } else {
        ball_index = st.getInt(profile::kSelectedBall) - 1;
    }
    if (int o = st.getInt(profile::kOverideTheme); o >= 1) {
        theme_index = o;
        st.setInt(profile::kOverideTheme, 0);
        st.flush();
        trying = 1;
    } else {
        theme_index = st.getInt(profile::kSelectedTheme) - 1;
    }

    catalogue::Catalogue cat = catalogue::read(e);
    palette.themeIndex = theme_index;
    if (theme_index >= 0 && theme_index < static_cast<int>(cat.themes.size())) {
        const auto& t = cat.themes[theme_index];
        particle_frame = t.anim_img;
        deco = t.deco;
        palette.colors = t.colors;
    } else {
        eng::logLine("theme %d is not in the catalogue", theme_index);
    }

    power = profile::upgradeLevel(st, profile::kPower);
    balls_level = profile::upgradeLevel(st, profile::kBalls);
    int speed = profile::upgradeLevel(st, profile::kSpeed);
    speed_factor = static_cast<float>(1 + 0.03 * speed);
    base_strength = static_cast<float>((8.2 - 0.02 * balls_level - 0.02 * speed - 0.005 * power) *
                                       power * speed_factor);
    // Upgrade levels in the thousands turn the formula negative; a floor of 1 keeps every
    // block's number positive so such a profile still plays.
    if (!(base_strength >= 1.0f)) {
        eng::logLine("base strength %.1f from power %d, balls %d, speed %d: using 1", base_strength,
                     power, balls_level, speed);
        base_strength = 1.0f;
    }
    difficulty = base_strength;

    star_multiplier = st.getInt(profile::kStarMultiplier);
    if (star_multiplier > 1 && e.clock().now() >= st.getInt(profile::kStarMultiplierTime)) {
        st.setInt(profile::kStarMultiplier, 1);
        st.flush();
        star_multiplier = 1;
    }
}

// --- screen ---------------------------------------------------------------------------

void PhyGameLayer::build_screen() {
    auto& e = engine();
    const float cx = center.x, cy = center.y;
    dimmer = image(e, "background_solid.png", center, 3);
    dimmer->setColor(hx("000000"));
    dimmer->setOpacity(255);
    dimmer->runAction(act::fadeTo(1.0f, 0));
    addChild(dimmer, 4000);
    background = image(e, "background_solid.png", center, 3);
    background->setColor(hx("191919"));
    addChild(background, 0);

    build_home_buttons();
    build_hud();

    top_panel = frame(e, "square.png", {cx, cy + 132});
    top_panel->setAnchor({0.5f, 0});
    top_panel->setScale(7, 7);
    top_panel->setColor(hx("222222"));
    addChild(top_panel, 100);

    block_container = eng::Node::create(e);
    block_container->setPosition(center);
    addChild(block_container, 70);

    build_field();
    build_cannon();
}

void PhyGameLayer::build_home_buttons() {
    auto& e = engine();
    auto& st = e.store();
    const float cx = center.x, cy = center.y;
    settings_button = image(e, "b_setting.png", {cx - 72, cy + 145}, 0.6f);
    addChild(settings_button, 300);
    sound_button = image(e, st.getInt(profile::kSound) < 0 ? "b_soundoff.png" : "b_soundon.png",
                         {cx - 72, cy + 116}, 0.55f);
    sound_button->setOpacity(0);
    addChild(sound_button, 200);
    vibe_button = image(e, st.getInt(profile::kVibe) < 0 ? "b_vibeoff.png" : "b_vibeon.png",
                        {cx - 72, cy + 92}, 0.55f);
    vibe_button->setOpacity(0);
    addChild(vibe_button, 200);
    // Parked outside the visible area: the leaderboard is reached from elsewhere.
    leader_button = image(e, "b_leader.png", {cx - 1000, cy + 116}, 0.55f);
    leader_button->setOpacity(0);
    addChild(leader_button, 200);

    help_arc = image(e, "help_half_circle.png", {cx, cy - 90});
    help_arc->setOpacity(24);
    addChild(help_arc, 200);
    help_hand = frame(e, "hand.png", {3, -5}, 0.4f);
    help_hand->runAction(act::repeatForever(act::sequence(
        {act::easeSineOut(act::moveBy(1, {0, 22})), act::easeSineIn(act::moveBy(1, {0, -22}))})));
    help_hand->runAction(
        act::repeatForever(act::sequence({act::moveBy(2, {55, 0}), act::moveBy(2, {-55, 0})})));
    help_arc->addChild(help_hand, 1);

    char text[16];
    std::snprintf(text, sizeof text, "%d", best);
    best_label = label(e, text, "HelveticaNeue-Medium", 12, {cx + 7, cy + 34});
    addChild(best_label, 200);
    best_badge =
        image(e, "b_best.png", {cx - 3 - best_label->contentSize().width / 2, cy + 34}, 0.3f);
    addChild(best_badge, 200);

    gift_button = image(e, "b_gift.png", {cx + 70, cy + 62}, 0.3f);
    gift_button->setOpacity(0);
    addChild(gift_button, 200);
    if (st.getInt(profile::kMixpanelCohort) == profile::cohort::kDailyRewards) {
        gift_button->setOpacity(255);
        if (st.getInt(profile::kPlayedTime) != 0 &&
            daily::reward_due(st, e.clock(), e.clock().now())) {
            gift_button->runAction(act::repeatForever(
                act::sequence({act::delay(3), act::rotateBy(0.15f, 10), act::rotateBy(0.15f, -20),
                               act::rotateBy(0.15f, 20), act::rotateBy(0.15f, -20),
                               act::rotateBy(0.15f, 20), act::rotateBy(0.15f, -10)})));
        }
    }

    upgrade_button = image(e, "b_upgrade.png", {cx, cy - 25}, 0.6f);
    addChild(upgrade_button, 200);
    customize_button = image(e, "b_theme.png", {cx - 45, cy - 25}, 0.5f);
    addChild(customize_button, 200);
    new_badge = frame(e, "new.png", {8, 32});
    new_badge->setRotation(-20);
    new_badge->setOpacity(st.getInt(profile::kTrackNew) == 1 ? 255 : 0);
    new_badge->runAction(
        act::repeatForever(act::sequence({act::scaleTo(0.9f, 1.2f), act::scaleTo(0.1f, 1)})));
    customize_button->addChild(new_badge, 200);

    challenge_button = image(e, "b_challenge.png", {cx + 45, cy - 25}, 0.5f);
    addChild(challenge_button, 200);
    info_badge = frame(e, "info.png", {challenge_button->contentSize().width - 4, 32}, 0.8f);
    bool info = (st.getInt(profile::kPlayedTime) > 3 && st.getInt(profile::challengeTier(0)) < 1) ||
                st.getInt(profile::kChallengeOpened) == 0;
    info_badge->setOpacity(info ? 255 : 0);
    info_badge->runAction(act::repeatForever(
        act::sequence({act::scaleTo(0.4f, 1.1f), act::scaleTo(0.1f, 1), act::scaleTo(0.4f, 1.1f),
                       act::scaleTo(0.1f, 1), act::delay(1)})));
    challenge_button->addChild(info_badge, 200);

    title = image(e, "title.png", {cx, cy + 62});
    addChild(title, 200);
}

void PhyGameLayer::build_hud() {
    auto& e = engine();
    const float cx = center.x, cy = center.y;
    score_label = label(e, "0", "HelveticaNeue-Light", 18, {cx, cy + 145});
    score_label->setOpacity(0);
    addChild(score_label, 6000);
    pause_button = image(e, "b_setting2.png", {cx + 78, cy + 145}, 0.5f);
    pause_button->setRotation(90);
    pause_button->setOpacity(0);
    addChild(pause_button, 200);
    restart_button = image(e, "b_reset.png", {cx + 78, cy + 145}, 0.5f);
    restart_button->setOpacity(0);
    addChild(restart_button, 200);

    char text[16];
    std::snprintf(text, sizeof text, "%d", star_count);
    star_label = label(e, text, "HelveticaNeue-Medium", 12, {});
    star_label->setAnchor({0, 0.5f});
    star_label->setColor(hx("ffd300"));
    addChild(star_label, 6000);
    star_icon = frame(e, "star_color.png", {}, 0.5f);
    addChild(star_icon, 6000);
    layout_star_group();

    multiplier_button = image(e, "b_multi2.png", {cx, cy + 143}, 0.8f);
    multiplier_button->setOpacity(0);
    addChild(multiplier_button, 50);
    multiplier_timer = frame(e, "long_rounded_button.png", {cx, cy + kTimerParkY}, 0.8f);
    multiplier_timer->setColor(hx("00b5e9"));
    addChild(multiplier_timer, 99);
    Vec2 mid = middle_of(*multiplier_timer);
    auto rim = frame(e, "long_rounded_button.png", mid);
    rim->setScale(1.03f, 1.1f);
    rim->setColor(hx("222222"));
    multiplier_timer->addChild(rim, -1);
    multiplier_label = label(e, "x 2  10:00", "HelveticaNeue-BOLD", 8, {mid.x + 4, 5.5f});
    multiplier_timer->addChild(multiplier_label, 1);
    auto star =
        frame(e, "star.png", {mid.x - multiplier_label->contentSize().width / 2 - 1, 5.5f}, 0.25f);
    multiplier_timer->addChild(star, 1);
    if (star_multiplier <= 1) {
        // Without a running bonus the home screen offers one: the button waits where the
        // end of a bonus would slide it.
        multiplier_button->setOpacity(255);
        multiplier_button->setPosition(cx, cy + kMultiplierButtonY);
    } else {
        multiplier_button->stopAllActions();
        multiplier_timer->runAction(
            act::sequence({act::delay(0.5f), act::easeSineOut(act::moveBy(1, {0, -20}))}));
    }

    help_label = label(e, text_of("lb_continue_help"), "HelveticaNeue-light", 10, {cx, cy - 80});
    help_label->setMaxWidth(kHintWidth);  // long hints shrink, then wrap, inside the field
    help_label->setOpacity(0);
    addChild(help_label, 5000);
    paused_label = label(e, text_of("lb_paused"), "HelveticaNeue-Light", 16, {cx, cy + 30});
    paused_label->setColor(hx("fff000"));
    paused_label->setOpacity(0);
    addChild(paused_label, 5000);

    revive_button = image(e, "b_revive.png", {cx, cy - 1000}, 0.8f);
    addChild(revive_button, 5000);
    Vec2 rmid = middle_of(*revive_button);
    countdown_label = label(e, "5", "HelveticaNeue-Light", 36, {rmid.x, rmid.y + 2});
    revive_button->addChild(countdown_label, 1);

    ball_count_label = label(e, "4", "HelveticaNeue-Light", 7, {cx + 3, cy - 115});
    addChild(ball_count_label, 91);
    char ballFrame[32];
    std::snprintf(ballFrame, sizeof ballFrame, "ball%d.png", ball_index);
    ball_icon = frame(e, ballFrame, {}, 0.16f);
    addChild(ball_icon, 91);
    update_ball_count_label();
}

void PhyGameLayer::build_field() {
    play::FieldPieces field = play::build_static_field(*this, center);
    danger_line = field.danger_line;
    danger_zone = field.danger_zone;
}

void PhyGameLayer::build_cannon() {
    auto& e = engine();
    play::CannonPieces built = play::build_cannon(*this, launch_point);
    cannon_base = built.base;
    cannon = built.barrel;

    guide_dots.build(e, *this, 69);  // under the blocks: numbers stay readable
    // Laid out for the straight-up aim so that a tap without a drag shows a sensible path.
    guide_dots.layout(0, launch_point, center.x, speed_factor);
    guide_dots.setOpacity(0);
}

void PhyGameLayer::place_starting_balls() {
    const float cx = center.x, cy = center.y;
    for (int j = 0; j < 4; ++j) generate_a_ball(cx - 33 + 23 * j, cy + 54, true);
    for (int extra = balls_level - 4; extra > 0; --extra) generate_a_ball(cx - 10, cy + 54, true);
}

void PhyGameLayer::update_ball_count_label() {
    char text[16];
    std::snprintf(text, sizeof text, "%d", ball_count);
    ball_count_label->setString(text);
    ball_icon->setPosition(center.x - 1 - ball_count_label->contentSize().width / 2,
                           center.y - 115);
}

void PhyGameLayer::layout_star_group() {
    float w = star_label->contentSize().width;
    star_label->setPosition(center.x - w / 2, center.y + 144);
    star_icon->setPosition(center.x - w / 2 - 11, center.y + 145);
}

// --- taps -----------------------------------------------------------------------------

static bool shown(const eng::Node& n) {
    return n.opacity() == 255;
}

bool PhyGameLayer::on_touch_began(Vec2 world) {
    auto self = ptr();  // a hand-over removes this layer inside the handler
    Vec2 p = convertToNodeSpace(world);
    switch (state_) {
        case RunState::Home:
            tap_home(p);
            break;
        case RunState::Playing:
            tap_playing(p);
            break;
        case RunState::Paused:
            tap_paused(p);
            break;
        case RunState::ContinueOffer:
            tap_offer(p);
            break;
        case RunState::WaitingForVideo:
            tap_waiting(p);
            break;
        case RunState::GameOver:
        case RunState::HandedOver:
            dropped("tap");
            break;
    }
    return true;  // every touch that begins on the layer is taken
}

void PhyGameLayer::on_touch_moved(Vec2 world) {
    if (state_ != RunState::Playing) return;  // moves are too many to log
    float angle = 0;
    if (aim.move(convertToNodeSpace(world), launch_point, center.x, angle))
        shift_cannon_angle(angle);
}

void PhyGameLayer::on_touch_ended(Vec2) {
    aim.end();
}

void PhyGameLayer::begin_aim(Vec2 p) {
    aim.begin(p, launch_point, center.x, cannon->rotation());
    if (state_ == RunState::Home) start_game();
}

void PhyGameLayer::shift_cannon_angle(float angle) {
    play::shift_cannon_angle(*cannon, guide_dots, angle, launch_point, center.x, speed_factor);
}

static void add_screen(eng::Node* parent, const std::shared_ptr<eng::Layer>& layer, int z) {
    if (parent && layer) parent->addChild(layer, z);
}

// The home screen: the first matching button acts; the field starts the run.
void PhyGameLayer::tap_home(Vec2 p) {
    auto& e = engine();
    auto hit = [&](const eng::Node& n) { return shown(n) && screen::check_button_click(n, p); };
    if (pop_up == 1) {
        // Nothing else happens while an unlock pop-up shows.
        if (pop_up_panel && shown(*pop_up_panel)) {
            screen::play_button_sound(e);
            screen::sp_clean(pop_up_panel.get());
            pop_up_panel.reset();
            e.store().setInt(profile::kTrackNew, 1);
            e.store().flush();
            new_badge->setOpacity(255);
            pop_up = 0;
            create_pop_up();
        }
    } else if (hit(*gift_button)) {
        if (auto daily = screens::makeDaily(e)) {
            screen::play_button_sound(e);
            gift_button->stopAllActions();
            gift_button->setRotation(0);
            add_screen(parent(), daily, 800);
        }
    } else if (hit(*upgrade_button)) {
        if (auto up = screens::makeUpgrade(e, 0)) {
            screen::play_button_sound(e);
            add_screen(parent(), up, 800);
            remove_layer();
        }
    } else if (hit(*multiplier_button)) {
        request_double_star_video();
    } else if (hit(*settings_button) && sound_button->opacity() == 0) {
        toggle_settings(true);
    } else if (hit(*settings_button) && shown(*sound_button)) {
        toggle_settings(false);
    } else if (hit(*settings_button)) {
        // The panel is still sliding: the gear takes the tap and does nothing (it must not
        // fall through to the field and start the run).
    } else if (hit(*leader_button)) {
        screen::play_button_sound(e);
        e.gameServices().showLeaderboard("TopScore");
    } else if (hit(*customize_button)) {
        if (auto store = screens::makeStore(e)) {
            screen::play_button_sound(e);
            add_screen(parent(), store, 800);
            remove_layer();
        }
    } else if (hit(*challenge_button)) {
        if (auto sel = screens::makeChallengeSelection(e)) {
            screen::play_button_sound(e);
            add_screen(parent(), sel, 800);
            remove_layer();
        }
    } else if (hit(*sound_button)) {
        auto& st = e.store();
        if (st.getInt(profile::kSound) >= 0) {
            st.setInt(profile::kSound, -1);
            e.audio().setEffectsVolume(0);
            sound_button->setImage("b_soundoff.png");
        } else {
            screen::play_button_sound(e);
            e.audio().setEffectsVolume(1.0f);
            st.setInt(profile::kSound, 1);
            sound_button->setImage("b_soundon.png");
        }
        st.flush();
    } else if (hit(*vibe_button)) {
        auto& st = e.store();
        if (st.getInt(profile::kVibe) >= 0) {
            st.setInt(profile::kVibe, -1);
            vibe_button->setImage("b_vibeoff.png");
        } else {
            st.setInt(profile::kVibe, 1);
            vibe_button->setImage("b_vibeon.png");
            screen::vibrate(e);
        }
        st.flush();
    } else {
        begin_aim(p);
    }
}

void PhyGameLayer::tap_playing(Vec2 p) {
    if (shown(*pause_button) && screen::check_button_click(*pause_button, p))
        pause_game(0);  // no button sound
    else
        begin_aim(p);
}

// Paused: restart once it has appeared, else the tap resumes (the field does not aim).
void PhyGameLayer::tap_paused(Vec2 p) {
    if (shown(*restart_button) && screen::check_button_click(*restart_button, p)) {
        screen::play_button_sound(engine());
        replace_with_new_game();
    } else if (shown(*help_label)) {
        resume_game(0);
    } else {
        dropped("tap");
    }
}

void PhyGameLayer::tap_offer(Vec2 p) {
    if (shown(*revive_button) && screen::check_button_click(*revive_button, p))
        request_continue_video();
    else if (shown(*help_label))
        decline_continue();
    else
        dropped("tap");
}

// The video was asked for: the skip help gives the run up (and records it).
void PhyGameLayer::tap_waiting(Vec2) {
    if (!shown(*help_label)) {
        dropped("tap");
        return;
    }
    screen::play_button_sound(engine());
    decline_continue();
}

// The double-star offer: the video callbacks turn 300 into 301 (bonus granted) and 302
// (closed), and the mailbox poll then builds a fresh home screen that reads the bonus.
// The mailbox is written before asking, since a host may answer before the call returns.
void PhyGameLayer::request_double_star_video() {
    auto& e = engine();
    auto& st = e.store();
    screen::play_button_sound(e);
    st.setInt(profile::kVideoContinue, profile::mailbox::kDoubleStarAsked);
    st.flush();
    if (rewarded::request_reward_video(e) == rewarded::VideoBranch::Loading) {
        screen::show_message(*this, text_of("lb_loading_video"), "HelveticaNeue-Light", 6,
                             {center.x, center.y + 108}, 6000);
        st.setInt(profile::kVideoContinue, profile::mailbox::kIdle);
        st.flush();
    }
}

void PhyGameLayer::toggle_settings(bool open) {
    screen::play_button_sound(engine());
    settings_button->runAction(act::rotateTo(0.2f, open ? 180.0f : 0.0f));
    for (auto* b : {sound_button.get(), vibe_button.get(), leader_button.get()})
        b->runAction(act::fadeTo(0.2f, open ? 255 : 0));
}

void PhyGameLayer::replace_with_new_game() {
    auto self = ptr();
    if (auto next = screens::makeGameLayer(engine()); next && parent())
        parent()->addChild(next, 100, 1);
    remove_layer();
}

void PhyGameLayer::remove_layer() {
    auto self = ptr();
    if (state_ != RunState::HandedOver) {
        RunState leaving = state_;
        state_ = RunState::HandedOver;
        exit_state(leaving, state_);
    }
    if (touch_listener_ >= 0) removeTouchListener(touch_listener_);
    touch_listener_ = -1;
    removeFromParent();
}
