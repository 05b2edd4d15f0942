// Set-up of the challenge game: the entry and its level, the parts, the field, the cannon,
// the starting balls and the board, and the start of play with the descent.
#include "challenge/cha_game_layer.h"

#include <algorithm>
#include <cstdio>

#include "platform/action.h"
#include "platform/log.h"
#include "platform/saturate.h"
#include "platform/touch.h"
#include "play/game_layer.h"
#include "play/static_field.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::frame;
using screen::hx;
using screen::middle_of;
namespace act = eng::act;

std::shared_ptr<ChaGameLayer> ChaGameLayer::create(eng::Engine& engine) {
    return play::create_layer(engine, &ChaGameLayer::init);
}

// The query is made while the layer's other members do not exist yet, so it may only keep the
// layer, not read it. The board gets a reference to setup_, which init() fills later; setup_ must
// therefore stay declared before the board.
ChaGameLayer::ChaGameLayer(eng::Engine& engine)
    : eng::Layer(engine),
      query_(make_cha_game_query(*this)),
      board_(engine, *this, setup_),
      hud_(engine, *this, setup_),
      result_(engine, *this, setup_) {}
ChaGameLayer::~ChaGameLayer() = default;

void ChaGameLayer::schedule_timer(const char* name, void (ChaGameLayer::*fn)(float),
                                  float interval) {
    schedule(
        name, [this, fn](float dt) { (this->*fn)(dt); }, interval);
}

// The parts know the game only through these.
void ChaGameLayer::link_parts() {
    ChallengeBoard::Links b;
    b.breaking = [this](const play::BlockRecord&) { on_block_breaking(); };
    // Goes through generate_ball_delay() so that a ball won after the end is dropped.
    b.ball_won = [this](Vec2 at) { generate_ball_delay(at.x, at.y); };
    b.balls_changed = [this] { hud_.show_ball_count(board_.ball_count()); };
    board_.link(std::move(b));
}

bool ChaGameLayer::init() {
    auto& e = engine();
    auto& st = e.store();
    e.seeder().seedWithTime(e.clock().now());
    scheduleUpdate([this](float dt) { physics_update(dt); });
    st.setInt(profile::kChallengeOpened, 1);
    st.flush();

    touch_listener_ = play::listen_for_touches(*this);
    for (const char* atlas : {"animation.plist", "anim.plist", "customize.plist"})
        e.resources().loadAtlas(atlas);
    // Assigned in place, so the board's reference stays valid; the goal and the screen are made
    // from these values and have to wait for them.
    setup_ = ChallengeSetup::read(e, visibleCenter(), visibleSize());
    goal_ = ChallengeGoal(setup_.type, setup_.goal_amount, setup_.seconds);
    link_parts();

    aim_ = play::Aim{};
    if (setup_.theme_index > 0)
        schedule_timer("anim_background", &ChaGameLayer::anim_background, 0.5f);

    build_screen();
    // The balls come before the rows because each block's edge reference is computed from the ball
    // count while it is laid.
    board_.place_starting_balls();
    // lay_row() returns blocks only, so a row of five blocks and two cherries adds five to the
    // goal of types 1 to 4.
    for (int r = 0; r < static_cast<int>(setup_.rows.size()); ++r)
        for (int n = board_.lay_row(r); n > 0; --n) goal_.block_laid();
    result_.build();

    if (goal_.has_cannon()) {
        schedule_timer("powerup_cannon", &ChaGameLayer::powerup_cannon, 0.1f);
        cannon_->setColor(hx("d5c900"));
        auto half = frame(e, "circle_half.png", middle_of(*cannon_base_), 1.125f);
        half->setColor(hx("d5c900"));
        cannon_base_->addChild(half, -2);
    } else if (goal_.has_countdown()) {
        // The 0.02 s interval is the time one tick takes off at pace 1; change one and the other
        // has to follow.
        schedule_timer("challenge_timer", &ChaGameLayer::challenge_timer, 0.02f);
        char text[32];
        std::snprintf(text, sizeof text, "%0.2lfs", static_cast<double>(goal_.time_left()));
        hud_.show_counter(text);
    } else if (goal_.shows_counter()) {
        hud_.show_counter("");
    }
    return true;
}

void ChaGameLayer::build_screen() {
    hud_.build(engine().store().getInt(profile::kStar));
    board_.build();
    build_field();
    build_cannon();
}

void ChaGameLayer::build_field() {
    play::FieldPieces field = play::build_static_field(
        *this, setup_.center, {.ceiling_thickness = 3, .warning_anchor_y = 1});
    danger_line_ = field.danger_line;
    danger_zone_ = field.danger_zone;
}

void ChaGameLayer::build_cannon() {
    auto& e = engine();
    play::CannonPieces built = play::build_cannon(*this, setup_.launch_point,
                                                  {.base_color = "222222",
                                                   .base_opacity = 255,
                                                   .shadow = false,
                                                   .ring_z = -2,
                                                   .barrel_z = -5});
    cannon_base_ = built.base;
    cannon_ = built.barrel;

    guide_dots_.build(e, *this, 69);  // under the blocks: numbers stay readable
    // Laid out for angle 0 and kept invisible until start_game() shows them.
    guide_dots_.layout(0, setup_.launch_point, setup_.center.x, kSpeedFactor);
    guide_dots_.setOpacity(0);
    hud_.build_ball_count();
}

// over() covers HandedOver only for a decided game; the second test also drops a ball after an
// undecided game was left.
void ChaGameLayer::generate_ball_delay(float x, float y) {
    // A ball won by the last break of a finished game would fall through an empty world.
    if (over() || state_ == ChallengeState::HandedOver) return;
    board_.add_ball(x, y, false);
}

void ChaGameLayer::powerup_cannon(float) {
    addChild(play::fire_special_ball(launcher()), 80);
}

// --- play -----------------------------------------------------------------------------

float ChaGameLayer::pace() const {
    // 30 frames a second give 0.5, and 60 or more give 1. Each update moves the physics by a fixed
    // amount, so at a low frame rate the balls slow down and the descent has to slow with them.
    return std::min(1.0f, engine().director().frameRate() / 60.0f);
}

void ChaGameLayer::start_game() {
    if (state_ != ChallengeState::Ready) {
        dropped("start");
        return;
    }
    state_ = ChallengeState::Playing;
    auto& e = engine();
    board_.reveal();
    e.store().setInt(profile::kPlayedTime,
                     eng::addSaturated(e.store().getInt(profile::kPlayedTime), 1));
    e.store().flush();
    for (auto& b : board_.balls()) play::release_resting_ball(*b.sprite, -1);

    // The first step starts here and move_block_row() continues it. Each move lasts as long as the
    // timer's interval, so the steps join into a steady slide: speed 2 at pace 0.5 gives 25 down
    // in 3 s.
    board_.container()->runAction(
        act::moveBy(kDescentInterval, {0, -25.0f * setup_.descent_speed * pace()}));
    schedule_timer("move_block_row", &ChaGameLayer::move_block_row, kDescentInterval);
    schedule_timer("check_death", &ChaGameLayer::check_death, 0.5f);

    guide_dots_.setOpacity(255);
    hud_.start_play();
}

void ChaGameLayer::move_block_row(float) {
    board_.container()->runAction(
        act::moveBy(kDescentInterval, {0, -25.0f * setup_.descent_speed * pace()}));
}

void ChaGameLayer::physics_update(float) {
    eng::Scene* s = scene();
    // Updates are scheduled in init(), before the layer is in a scene, so there may be no world to
    // step yet.
    if (!s || !s->physicsWorld()) return;
    // Three steps of 1/180 s make 1/60 s an update, whatever time has really passed.
    for (int i = 0; i < 3; ++i) s->physicsWorld()->step(1.0f / 180);
}

void ChaGameLayer::shift_cannon_angle(float angle) {
    play::shift_cannon_angle(*cannon_, guide_dots_, angle, setup_.launch_point, setup_.center.x,
                             kSpeedFactor);
}

// The launcher holds a bare pointer to the cannon sprite, which the layer owns, so it is for use
// at once, not for keeping.
play::Launcher ChaGameLayer::launcher() {
    return {&engine(), cannon_.get(), setup_.launch_point, static_cast<float>(kSpeedFactor)};
}

play::Stage ChaGameLayer::stage() const {
    return {setup_.center, setup_.visible, setup_.theme_index, setup_.palette.colors};
}

void ChaGameLayer::anim_background(float) {
    play::anim_background(engine(), *this, stage());
}
void ChaGameLayer::anim_congrats(int side) {
    play::congrats_burst(engine(), *this, setup_.center, setup_.visible, side);
}

void ChaGameLayer::onEnter() {
    eng::Layer::onEnter();
    // Attached here and not in init() because the contacts belong to the scene, which the layer
    // has only once it is added.
    contacts_.attach(scene(), this, [this](eng::PhysicsContact& c) { return on_contact_begin(c); });
    play::listen_for_background(*this, life_cycle_listener_);
}

void ChaGameLayer::onExit() {
    // A win pays its reward one second after the panel appears; leaving earlier by the
    // back button must not lose it.
    if (reward_pending_) update_star();
    // Detached before the base class leaves, while scene() still names the scene the contacts were
    // attached to.
    contacts_.detach(scene());
    play::stop_listening_for_background(engine(), life_cycle_listener_);
    eng::Layer::onExit();
}
