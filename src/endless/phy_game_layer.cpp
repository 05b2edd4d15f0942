// Set-up of the endless-game layer: the profile, the parts and how they are wired, the
// screen in the order it is made, the field, the cannon, the starting board, and the
// dispatch of taps.
#include "endless/phy_game_layer.h"

#include "platform/action.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/touch.h"
#include "play/game_layer.h"
#include "play/static_field.h"
#include "shell/profile_keys.h"
#include "shell/rewarded_video.h"
#include "shell/screen_helpers.h"
#include "shell/screens.h"

using eng::Vec2;
using screen::hx;
using screen::text_of;

// Creation runs in two steps: the constructor only joins the parts through callbacks, and init
// then fills setup_ from the profile, starts the timers and makes the nodes. Two members steer
// what follows: setup_ supplies the positions and levels used throughout, and state_ decides which
// handler a touch reaches. A touch on the field, from the home screen or in play, ends in
// begin_aim, and later moves turn the cannon. Leaving for another screen or a new game goes
// through remove_layer, which runs the exit step of the current state before the layer leaves its
// parent.
std::shared_ptr<PhyGameLayer> PhyGameLayer::create(eng::Engine& engine) {
    return play::create_layer(engine, &PhyGameLayer::init);
}

// Members are built in the order the header declares them, so query_ receives the layer before any
// part exists and must not read one while it is being made. The links come last, when each part
// they capture has been constructed.
PhyGameLayer::PhyGameLayer(eng::Engine& engine)
    : eng::Layer(engine),
      query_(make_run_query(*this)),
      board_(engine, *this, setup_),
      clock_(engine, *this, board_, setup_),
      hud_(engine, *this, setup_),
      home_(engine, *this, setup_),
      offer_(engine, *this, setup_),
      power_ups_(engine, *this, board_, setup_) {
    link_parts();
}
PhyGameLayer::~PhyGameLayer() = default;

// The parts know one another only through these.
void PhyGameLayer::link_parts() {
    Board::Links b;
    b.difficulty = [this] { return clock_.difficulty(); };
    // True in every state but Home, so it stays true while paused and after the run has ended. Use
    // the clock's or the power-ups' playing link to ask whether the run is active.
    b.started = [this] { return run_started(); };
    b.powerups_taken = [this] { return power_ups_.taken(); };
    b.balls_changed = [this] { hud_.show_ball_count(board_.ball_count()); };
    b.stars = [this](Vec2 from, int count) { hud_.award_stars(from, count); };
    // A plain pointer into this layer. The callbacks capture this in the same way, so they are
    // good only while the layer lives, which holds for parts that are its members.
    b.flashes = &flashes_;
    board_.link(std::move(b));

    RunClock::Links c;
    c.playing = [this] { return state_ == RunState::Playing; };
    c.died = [this] { on_death(); };
    c.dropped = [this] { dropped("death check"); };
    clock_.link(std::move(c));

    PowerUps::Links p;
    p.playing = [this] { return state_ == RunState::Playing; };
    // Tells the power-ups that the run will not come back, as opposed to a pause or an offer.
    // PowerUps::end_time stops retrying on it.
    p.over = [this] { return state_ == RunState::GameOver || state_ == RunState::HandedOver; };
    p.hold_board = [this] { clock_.hold_for_time(); };
    p.release_board = [this] { clock_.restart_descent(); };
    p.fire_special = [this] { fire_special_ball(); };
    power_ups_.link(std::move(p));

    // Letting the countdown run out takes the same path as tapping to skip the offer.
    offer_.on_run_out([this] { decline_continue(); });
}

bool PhyGameLayer::init() {
    auto& e = engine();
    e.seeder().seedWithTime(e.clock().now());
    scheduleUpdate([this](float dt) { physics_update(dt); });
    firing_sound_ = std::string("sound/") + play::firing_sound(e);
    schedule(
        "hit_flashes", [this](float dt) { flashes_.update(dt); }, 0);
    schedule(
        "star_multiplier_timer", [this](float) { hud_.tick_multiplier(state_ == RunState::Home); },
        1.0f);
    schedule(
        "check_continue_timer", [this](float dt) { check_continue_timer(dt); }, 0.1f);
    touch_listener_ = play::listen_for_touches(*this);

    for (const char* atlas : {"animation.plist", "anim.plist", "customize.plist"})
        e.resources().loadAtlas(atlas);

    // The mailbox starts idle, except for a star video asked for on the screen just left:
    // it pays when it completes, and this screen tells the player.
    star_video_.arm(e.store());
    if (star_video_.armed()) {
        eng::logLine("run: a star video asked for on the last screen is on its way");
        schedule(
            "check_star_video", [this](float dt) { check_star_video(dt); }, 0.1f);
    } else {
        e.store().setInt(profile::kVideoContinue, 0);
        e.store().flush();
    }

    setup_ = read_run_setup(e, visibleCenter(), visibleSize());
    clock_.reset();
    if (setup_.theme_index > 0)
        schedule(
            "anim_background", [this](float dt) { anim_background(dt); }, 0.5f);

    build_screen();
    place_starting_balls();
    for (int i = 0; i < 5; ++i) board_.generate_row();
    if (setup_.trying == 1)
        start_game();
    else
        home_.announce_unlocks();
    schedule(
        "sync_star", [this](float) { hud_.sync_stars(state_ == RunState::Home); }, 0.1f);
    return true;
}

// The listener needs a scene to join, so the base class enters first. onExit mirrors this: it
// detaches and stops listening before the base class leaves.
void PhyGameLayer::onEnter() {
    eng::Layer::onEnter();
    contacts_.attach(owning_scene(), this,
                     [this](eng::PhysicsContact& c) { return on_contact_begin(c); });
    play::listen_for_background(*this, life_cycle_listener_);
}

void PhyGameLayer::onExit() {
    contacts_.detach(owning_scene());
    play::stop_listening_for_background(engine(), life_cycle_listener_);
    eng::Layer::onExit();
}

eng::Scene* PhyGameLayer::owning_scene() const {
    return scene();
}

// Bundles raw pointers to the layer's own members, so the result must not outlive the layer. The
// cannon pointer is null until build_cannon has run.
play::Launcher PhyGameLayer::launcher() {
    return {&engine(),           cannon_.get(), setup_.launch_point,
            setup_.speed_factor, &returns_,     &firing_sound_};
}

// --- screen ---------------------------------------------------------------------------

// The order of the nodes is the order they are drawn in at equal z-order: the parts build
// theirs in the order the screen has always been made.
void PhyGameLayer::build_screen() {
    auto& e = engine();
    const Vec2 center = setup_.center;
    hud_.build_dimmer();
    background_ = screen::image(e, "background_solid.png", center, 3);
    background_->setColor(hx("191919"));
    addChild(background_, 0);

    home_.build();
    hud_.build();
    offer_.build();
    hud_.build_ball_count();
    hud_.show_ball_count(board_.ball_count());

    top_panel_ = screen::frame(e, "square.png", {center.x, center.y + 132});
    // Anchored at its bottom edge, so the panel starts 132 above the centre and scaling it extends
    // it upward and sideways, never down over the field.
    top_panel_->setAnchor({0.5f, 0});
    top_panel_->setScale(7, 7);
    top_panel_->setColor(hx("222222"));
    addChild(top_panel_, 100);

    board_.build();
    build_field();
    build_cannon();
}

void PhyGameLayer::build_field() {
    play::FieldPieces field = play::build_static_field(*this, setup_.center);
    danger_line_ = field.danger_line;
    danger_zone_ = field.danger_zone;
    // The clock gets the same two sprites that the layer keeps.
    clock_.set_marks(danger_line_, danger_zone_);
}

void PhyGameLayer::build_cannon() {
    auto& e = engine();
    play::CannonPieces built = play::build_cannon(*this, setup_.launch_point);
    cannon_base_ = built.base;
    cannon_ = built.barrel;
    // Must happen before the first pick-up, because PowerUps::pick_up uses both sprites without
    // checking them.
    power_ups_.set_cannon(cannon_, cannon_base_);

    guide_dots_.build(e, *this, 69);  // under the blocks: numbers stay readable
    // Laid out for the straight-up aim so that a tap without a drag shows a sensible path.
    guide_dots_.layout(0, setup_.launch_point, setup_.center.x, setup_.speed_factor);
    // The dots are laid out but start invisible.
    guide_dots_.setOpacity(0);
}

void PhyGameLayer::place_starting_balls() {
    const float cx = setup_.center.x, cy = setup_.center.y;
    // Four balls stand 23 apart, at -33, -10, 13 and 36 from the centre, whatever the level.
    for (int j = 0; j < 4; ++j) board_.add_ball(cx - 33 + 23 * j, cy + 54, true);
    // Levels above 4 add the rest on the spot of the second ball. Level 6 gives two extra balls at
    // -10, and level 4 or less gives none.
    for (int extra = setup_.balls_level - 4; extra > 0; --extra)
        board_.add_ball(cx - 10, cy + 54, true);
}

// Adds the difference between wanted and the current level: from level 6, a wanted of 10 adds four
// balls. The level is then raised, so repeating the call adds nothing. It does nothing when no
// ball exists, as the last ball supplies the opacity.
void PhyGameLayer::add_starting_balls(int wanted) {
    if (wanted <= setup_.balls_level || board_.balls().empty()) return;
    const float cx = setup_.center.x, cy = setup_.center.y;
    // Read before the loop, since back() names the new ball after each add.
    const auto opacity = board_.balls().back().sprite->opacity();
    for (int extra = wanted - setup_.balls_level; extra > 0; --extra) {
        board_.add_ball(cx - 10, cy + 54, true);
        board_.balls().back().sprite->setOpacity(opacity);
    }
    setup_.balls_level = wanted;
}

// --- taps -----------------------------------------------------------------------------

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
    if (play::follow_aim(aim_, *this, world, setup_.launch_point, setup_.center.x, angle))
        shift_cannon_angle(angle);
}

void PhyGameLayer::on_touch_ended(Vec2) {
    aim_.end();
}

// Starts the aim from the cannon's present rotation. On the home screen the same touch also starts
// the run, so the player can go on dragging without lifting the finger.
void PhyGameLayer::begin_aim(Vec2 p) {
    aim_.begin(p, setup_.launch_point, setup_.center.x, cannon_->rotation());
    if (state_ == RunState::Home) start_game();
}

// Cannon and dots are turned in one call so that the drawn path matches the aim.
void PhyGameLayer::shift_cannon_angle(float angle) {
    play::shift_cannon_angle(*cannon_, guide_dots_, angle, setup_.launch_point, setup_.center.x,
                             setup_.speed_factor);
}

// Another screen takes over from the home screen.
void PhyGameLayer::hand_over_to(const std::shared_ptr<eng::Layer>& next) {
    // When the other screen could not be made, the home screen stays as it is, with no sound.
    if (!next) return;
    screen::play_button_sound(engine());
    // Added before this layer is removed, because removal takes away the parent that the next
    // screen needs.
    if (parent()) parent()->addChild(next, 800);
    remove_layer();
}

void PhyGameLayer::tap_home(Vec2 p) {
    auto& e = engine();
    // The star bonus belongs to the Hud, so its hit test is done here and handed to the home
    // screen, which answers with one single result.
    switch (home_.tap(p, hud_.multiplier_hit(p))) {
        case HomeScreen::Tap::Taken:
            break;
        case HomeScreen::Tap::Gift:
            // The daily screen opens on top and this layer stays. Upgrade, store and challenge
            // selection replace it instead.
            if (auto daily = screens::makeDaily(e)) {
                screen::play_button_sound(e);
                home_.calm_gift();
                if (parent()) parent()->addChild(daily, 800);
            }
            break;
        case HomeScreen::Tap::Upgrade:
            hand_over_to(screens::makeUpgrade(e, 0));
            break;
        case HomeScreen::Tap::Multiplier:
            request_double_star_video();
            break;
        case HomeScreen::Tap::Customize:
            hand_over_to(screens::makeStore(e));
            break;
        case HomeScreen::Tap::Challenge:
            hand_over_to(screens::makeChallengeSelection(e));
            break;
        case HomeScreen::Tap::Field:
            begin_aim(p);
            break;
    }
}

void PhyGameLayer::tap_playing(Vec2 p) {
    if (hud_.pause_hit(p))
        pause_game(0);  // no button sound
    else
        begin_aim(p);
}

// Paused: restart once it has appeared, else the tap resumes (the field does not aim).
void PhyGameLayer::tap_paused(Vec2 p) {
    if (hud_.restart_hit(p)) {
        screen::play_button_sound(engine());
        replace_with_new_game();
    } else if (hud_.help_shown()) {
        resume_game(0);
    } else {
        dropped("tap");
    }
}

void PhyGameLayer::tap_offer(Vec2 p) {
    // The revive button is tested first, so a tap on it asks for the video even when the skip help
    // is showing. Elsewhere a tap declines only once that help has appeared.
    if (offer_.revive_hit(p))
        request_continue_video();
    else if (hud_.help_shown())
        decline_continue();
    else
        dropped("tap");
}

// The video was asked for: the skip help gives the run up (and records it).
void PhyGameLayer::tap_waiting(Vec2) {
    if (!hud_.help_shown()) {
        dropped("tap");
        return;
    }
    screen::play_button_sound(engine());
    decline_continue();
}

// The double-star offer: the video callbacks turn 300 into 301 (bonus granted) and 302
// (closed), and the mailbox poll then builds a fresh home screen that reads the bonus.
// The mailbox is written before asking, since a host may answer before the call returns.
// While a video is on its way (this button's, or a star video asked for on the screen just
// left) a further tap asks nothing: it would find no video ready and wipe that request.
void PhyGameLayer::request_double_star_video() {
    auto& e = engine();
    auto& st = e.store();
    if (int v = st.getInt(profile::kVideoContinue); v == profile::mailbox::kDoubleStarAsked ||
                                                    v == profile::mailbox::kDoubleStarGranted ||
                                                    v == profile::mailbox::kStarVideo) {
        dropped("double-star tap");
        return;
    }
    screen::play_button_sound(e);
    st.setInt(profile::kVideoContinue, profile::mailbox::kDoubleStarAsked);
    st.flush();
    if (rewarded::request_reward_video(e) == rewarded::VideoBranch::Loading) {
        screen::show_message(*this, text_of(engine(), "lb_loading_video"), "HelveticaNeue-Light", 6,
                             {setup_.center.x, setup_.center.y + 108}, 6000);
        st.setInt(profile::kVideoContinue, profile::mailbox::kIdle);
        st.flush();
    }
}

void PhyGameLayer::check_star_video(float) {
    int paid = star_video_.poll(engine().store());
    if (paid < 0) return;
    unschedule("check_star_video");
    if (paid == 0) return;
    hud_.sync_stars(state_ == RunState::Home);
    // Between the double-star button and the title.
    screen::show_message(*this,
                         text_of(engine(), "lb_reward_collected") + " +" + std::to_string(paid),
                         "HelveticaNeue-Light", 6, {setup_.center.x, setup_.center.y + 98}, 6000);
}

void PhyGameLayer::replace_with_new_game() {
    // Keeps the layer alive to the end of the method, since leaving the parent may drop the last
    // other reference.
    auto self = ptr();
    // The new layer takes z-order 100 and tag 1, the place the header asks callers to use.
    if (auto next = screens::makeGameLayer(engine()); next && parent())
        parent()->addChild(next, 100, 1);
    remove_layer();
}

void PhyGameLayer::remove_layer() {
    auto self = ptr();
    // The exit step runs once: a second call finds HandedOver and skips it. The state changes
    // first, so code called from the exit step already sees the run as handed over.
    if (state_ != RunState::HandedOver) {
        RunState leaving = state_;
        state_ = RunState::HandedOver;
        exit_state(leaving, state_);
    }
    if (touch_listener_ >= 0) removeTouchListener(touch_listener_);
    // Marks the listener as gone, so a repeated call does not remove it twice.
    touch_listener_ = -1;
    removeFromParent();
}
