// Set-up of the challenge game: the entry and its level, the field, the cannon, the
// starting balls, the board, and the start of play with the descent.
#include "challenge/cha_game_layer.h"

#include <algorithm>
#include <cstdio>

#include "platform/action.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/saturate.h"
#include "platform/touch.h"
#include "play/block_sprite.h"
#include "play/game_layer.h"
#include "play/static_field.h"
#include "shell/catalogue.h"
#include "shell/language_manager.h"
#include "shell/profile_keys.h"
#include "shell/profile_read.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::frame;
using screen::hx;
using screen::image;
using screen::label;
using screen::middle_of;
using screen::text_of;
namespace act = eng::act;

namespace {
// In play the balance starts at cx - 68 and must end short of the countdown, whose widest
// text ("00.00s") reaches cx - 27: a longer balance shrinks into that room.
constexpr float kBalanceWidth = 36;
}  // namespace

std::shared_ptr<ChaGameLayer> ChaGameLayer::create(eng::Engine& engine) {
    return play::create_layer(engine, &ChaGameLayer::init);
}

ChaGameLayer::ChaGameLayer(eng::Engine& engine)
    : eng::Layer(engine), query_(make_cha_game_query(*this)) {}
ChaGameLayer::~ChaGameLayer() = default;

void ChaGameLayer::schedule_timer(const char* name, void (ChaGameLayer::*fn)(float),
                                  float interval) {
    schedule(
        name, [this, fn](float dt) { (this->*fn)(dt); }, interval);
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
    center = visibleCenter();
    visible = visibleSize();
    launch_point = {center.x, center.y - 120};

    read_challenge();
    rows = challenge::load_level(e.files(), challenge_number);
    challenge::Scaled s = challenge::scale_for_tier(def.difficulty_adjust, def.reward, tier);
    multiplier = s.multiplier;
    strength_hundredths = s.hundredths;
    reward = s.reward;

    aim = play::Aim{};
    star_balance = st.getInt(profile::kStar);
    if (theme_index > 0) schedule_timer("anim_background", &ChaGameLayer::anim_background, 0.5f);
    ball_count = 0;
    row_counter = 0;

    build_screen();
    place_starting_balls();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) generate_block_row(r);
    build_result_panel();

    if (type == 3) {
        schedule_timer("powerup_cannon", &ChaGameLayer::powerup_cannon, 0.1f);
        cannon->setColor(hx("d5c900"));
        auto half = frame(e, "circle_half.png", middle_of(*cannon_base), 1.125f);
        half->setColor(hx("d5c900"));
        cannon_base->addChild(half, -2);
    } else if (type == 4 || type == 6) {
        schedule_timer("challenge_timer", &ChaGameLayer::challenge_timer, 0.02f);
        char text[32];
        std::snprintf(text, sizeof text, "%0.2lfs", static_cast<double>(time_left));
        status_label->setString(text);
        status_label->setOpacity(255);
    } else if (type == 5) {
        status_label->setOpacity(255);
    }
    // The countdown and the goal counter take the top centre from the start: the balance
    // waits beside them where play puts it.
    if (status_label->opacity() == 255) place_star_group(true);
    return true;
}

void ChaGameLayer::read_challenge() {
    auto& e = engine();
    auto& st = e.store();
    catalogue::Catalogue cat = catalogue::read(e);
    challenge_number = st.getInt(profile::kChallengeLevel);
    const auto& entries = cat.challenges.asVector();
    if (challenge_number >= 0 && challenge_number < static_cast<int>(entries.size()))
        def = challenge::definition_from(entries[challenge_number]);
    else
        eng::logLine("challenge %d is not in the catalogue", challenge_number);
    type = def.challenge_type;
    goal_amount = def.amount;
    time_left = static_cast<float>(def.time);
    row_shift = 25 * def.y_adjust;
    descent_speed = def.speed_adjust;
    starting_balls = def.starting_balls();
    auto* lm = LanguageManager::getInstance();
    goal_text = lm ? lm->getStringForKey(def.desc) : def.desc;
    progress = 0;
    tier = profile::challengeTierOf(st, challenge_number);

    ball_index = st.getInt(profile::kSelectedBall) - 1;
    theme_index = st.getInt(profile::kSelectedTheme) - 1;
    palette.themeIndex = theme_index;
    if (theme_index >= 0 && theme_index < static_cast<int>(cat.themes.size())) {
        const auto& t = cat.themes[theme_index];
        deco = t.deco;
        palette.colors = t.colors;
        particle_frame = t.anim_img;
    } else {
        eng::logLine("theme %d is not in the catalogue", theme_index);
    }
}

void ChaGameLayer::build_screen() {
    auto& e = engine();
    const float cx = center.x, cy = center.y;
    fade_cover = image(e, "background_solid.png", center, 3);
    fade_cover->setColor(hx("000000"));
    fade_cover->setOpacity(255);
    fade_cover->runAction(act::fadeTo(1, 0));
    addChild(fade_cover, 4000);
    background = image(e, "background_solid.png", center, 3);
    background->setColor(hx("191919"));
    addChild(background, 0);

    status_label = label(e, "0", "HelveticaNeue-Light", 16, {cx, cy + 145});
    status_label->setOpacity(0);
    addChild(status_label, 6000);
    back_button = image(e, "b_reset.png", {cx + 78, cy + 145}, 0.5f);
    back_button->setOpacity(0);
    addChild(back_button, 200);

    char text[16];
    std::snprintf(text, sizeof text, "%d", star_balance);
    star_label = label(e, text, "HelveticaNeue-Medium", 12, {});
    star_label->setAnchor({0, 0.5f});
    star_label->setAlignment(eng::HAlign::Left, eng::VAlign::Center);
    star_label->setColor(hx("ffd300"));
    star_label->setMaxWidth(kBalanceWidth, 0.4f);
    addChild(star_label, 6000);
    star_icon = frame(e, "star_color.png", {}, 0.5f);
    addChild(star_icon, 6000);
    place_star_group(false);

    paused_label = label(e, text_of("lb_paused"), "HelveticaNeue-Light", 16, {cx, cy + 30});
    paused_label->setColor(hx("fff000"));
    paused_label->setOpacity(0);
    addChild(paused_label, 5000);
    resume_label = label(e, text_of("lb_resume_help"), "HelveticaNeue-light", 10, {cx, cy - 100});
    resume_label->setOpacity(0);
    addChild(resume_label, 5000);

    // The goal stays readable until a few seconds into play.
    goal_label = label(e, goal_text, "HelveticaNeue-Light", 8, {cx, cy - 80}, {130, 60});
    addChild(goal_label, 200);

    block_container = eng::Node::create(e);
    block_container->setPosition(center);
    addChild(block_container, 70);
    build_field();
    build_cannon();
}

// Centred over the field before play; at the left of the top bar in play.
void ChaGameLayer::place_star_group(bool inPlay) {
    const float cx = center.x, cy = center.y;
    if (inPlay) {
        star_icon->setPosition(cx - 79, cy + 145);
        star_label->setPosition(cx - 68, cy + 144);
        return;
    }
    const float w = star_label->contentSize().width;
    star_label->setPosition(cx - w / 2 + 5, cy + 144);
    star_icon->setPosition(cx - w / 2 - 5, cy + 145);
}

void ChaGameLayer::build_field() {
    play::FieldPieces field =
        play::build_static_field(*this, center, {.ceiling_thickness = 3, .warning_anchor_y = 1});
    danger_line = field.danger_line;
    danger_zone = field.danger_zone;
}

void ChaGameLayer::build_cannon() {
    auto& e = engine();
    play::CannonPieces built = play::build_cannon(*this, launch_point,
                                                  {.base_color = "222222",
                                                   .base_opacity = 255,
                                                   .shadow = false,
                                                   .ring_z = -2,
                                                   .barrel_z = -5});
    cannon_base = built.base;
    cannon = built.barrel;

    guide_dots.build(e, *this, 69);  // under the blocks: numbers stay readable
    guide_dots.layout(0, launch_point, center.x, kSpeedFactor);
    guide_dots.setOpacity(0);

    char ballFrame[32];
    std::snprintf(ballFrame, sizeof ballFrame, "ball%d.png", ball_index);
    ball_icon = frame(e, ballFrame, {center.x - 4, center.y - 114}, 0.16f);
    addChild(ball_icon, 91);
    ball_count_label = label(e, "0", "HelveticaNeue-Light", 7, {center.x + 2, center.y - 114});
    ball_count_label->setAnchor({0, 0.5f});
    addChild(ball_count_label, 91);
}

void ChaGameLayer::place_starting_balls() {
    const float cx = center.x, cy = center.y;
    const int n = starting_balls;
    const int first = std::min(n, 18);
    for (int j = 0; j < first; ++j)
        generate_a_ball(static_cast<float>(cx + 5 - first * 5.0 + 10 * j), cy - 60, true);
    for (int d = 0; d < n - 18; ++d)
        generate_a_ball(static_cast<float>(cx + 5 - (n - 18) * 5.0 + 10 * d), cy - 70, true);
}

void ChaGameLayer::generate_a_ball(float x, float y, bool resting) {
    ++ball_count;
    auto sprite = play::make_ball(engine(), ball_index, {x, y}, play::kTagBallBase + ball_count,
                                  255, resting);
    addChild(sprite, 80);
    balls.push_back({sprite});
    char text[16];
    std::snprintf(text, sizeof text, "%d", ball_count);
    ball_count_label->setString(text);
}

void ChaGameLayer::generate_ball_delay(eng::Node*, float x, float y) {
    // A ball won by the last break of a finished game would fall through an empty world.
    if (over() || state_ == ChallengeState::HandedOver) return;
    generate_a_ball(x, y, false);
}

void ChaGameLayer::generate_a_special_ball() {
    addChild(play::fire_special_ball(launcher()), 80);
}

void ChaGameLayer::set_block_color(eng::Node& sprite, int number, float reference) {
    play::set_block_color(sprite, number, reference, palette);
}

// --- the board ------------------------------------------------------------------------

void ChaGameLayer::generate_block_row(int r) {
    if (r < 0 || r >= static_cast<int>(rows.size())) return;
    const challenge::Row& row = rows[r];
    for (int c = 0; c < challenge::kColumns; ++c) {
        const int v = row[c];
        challenge::Cell cell = challenge::cell_of(v);
        if (cell == challenge::Cell::Cherry) {
            make_cherry(c, r);
            continue;
        }
        if (cell == challenge::Cell::Empty) continue;
        if (type >= 1 && type <= 4) ++progress;
        make_block(c, r, v);
    }
    ++row_counter;
}

void ChaGameLayer::make_block(int c, int r, int v) {
    auto& e = engine();
    block b;
    b.x = 25.0f * c - 75;
    b.y = 25.0f * r - row_shift + 142;
    b.hits = challenge::block_strength(v, strength_hundredths);
    challenge::Cell cell = challenge::cell_of(v);
    b.kind = cell == challenge::Cell::Square    ? play::kKindSquare
             : cell == challenge::Cell::Hexagon ? play::kKindHexagon
                                                : play::kKindCircle;
    play::BlockLook look;
    look.kind = b.kind;
    look.deco = deco;
    look.hits = b.hits;
    look.tag = play::kTagBlockBase + static_cast<int>(blocks.size());
    look.scale = b.kind == play::kKindHexagon ? 0.78f : 0.75f;
    look.reference = multiplier * 12.5f;
    look.edgeReference = ball_count * kFragmentBase;
    look.decorationShows = false;
    auto sprites = play::make_block_sprites(e, *block_container, {b.x, b.y}, look, palette);
    b.sprite = sprites.main;
    b.flash = sprites.flash;
    b.outline = sprites.outline;

    b.label = label(e, play::number_text(b.hits, false), "KohinoorTelugu-Light", 8, {b.x, b.y});
    b.label->setColor(deco == 2 || deco == 3 || deco == 5 ? hx("ffffff") : hx("000000"));
    block_container->addChild(b.label, 110);

    if (b.kind == play::kKindCircle) {
        b.bonus_ball = play::make_bonus_ball(e, *block_container, {b.x, b.y}, ball_index, 255).ball;
        b.label->setPosition(b.x, b.y + 2.5f);  // the number clear of the extra ball
    }
    blocks.push_back(std::move(b));
}

void ChaGameLayer::make_cherry(int c, int r) {
    auto& e = engine();
    block b;
    b.kind = play::kKindPowerUp;
    b.x = 25.0f * c - 75;
    b.y = 25.0f * r - row_shift + 142;
    auto cherry = frame(e, "cherry.png", {b.x, b.y}, 0.6f);
    cherry->setTag(11);
    auto body = eng::PhysicsBody::createCircle(0.5f * cherry->contentSize().width, {0, 1, 0});
    play::make_static_field_body(*body);
    cherry->setPhysicsBody(body);
    block_container->addChild(cherry, 100);
    b.sprite = cherry;
    blocks.push_back(std::move(b));
}

// --- play -----------------------------------------------------------------------------

float ChaGameLayer::pace() const {
    return std::min(1.0f, engine().director().frameRate() / 60.0f);
}

void ChaGameLayer::start_game() {
    if (state_ != ChallengeState::Ready) {
        dropped("start");
        return;
    }
    state_ = ChallengeState::Playing;
    auto& e = engine();
    for (auto& b : blocks) {
        if (b.kind == play::kKindGone) continue;
        if (deco < 5 || deco == 6) b.sprite->runAction(act::fadeTo(0.5f, 255));
        if (b.kind == play::kKindPowerUp) continue;
        if (b.outline)
            b.outline->runAction(act::fadeTo(0.5f, deco == 1 ? 48 : deco == 5 ? 255 : 128));
        if (b.label) b.label->runAction(act::fadeTo(0.5f, 255));
    }
    e.store().setInt(profile::kPlayedTime,
                     eng::addSaturated(e.store().getInt(profile::kPlayedTime), 1));
    e.store().flush();
    for (auto& b : balls) play::release_resting_ball(*b.sprite, -1);

    block_container->runAction(act::moveBy(kDescentInterval, {0, -25.0f * descent_speed * pace()}));
    schedule_timer("move_block_row", &ChaGameLayer::move_block_row, kDescentInterval);
    schedule_timer("check_death", &ChaGameLayer::check_death, 0.5f);

    back_button->runAction(act::fadeTo(0.2f, 255));
    star_icon->runAction(act::moveTo(0.2f, {center.x - 79, center.y + 145}));
    star_label->runAction(act::moveTo(0.2f, {center.x - 68, center.y + 144}));
    guide_dots.setOpacity(255);
    goal_label->runAction(act::sequence({act::delay(5), act::fadeTo(0.2f, 0)}));
}

void ChaGameLayer::move_block_row(float) {
    block_container->runAction(act::moveBy(kDescentInterval, {0, -25.0f * descent_speed * pace()}));
}

void ChaGameLayer::physics_update(float) {
    eng::Scene* s = scene();
    if (!s || !s->physicsWorld()) return;
    for (int i = 0; i < 3; ++i) s->physicsWorld()->step(1.0f / 180);
}

void ChaGameLayer::shift_cannon_angle(float angle) {
    play::shift_cannon_angle(*cannon, guide_dots, angle, launch_point, center.x, kSpeedFactor);
}

play::Launcher ChaGameLayer::launcher() {
    return {&engine(), cannon.get(), launch_point, static_cast<float>(kSpeedFactor)};
}

play::Stage ChaGameLayer::stage() const {
    return {center, visible, theme_index, palette.colors};
}

void ChaGameLayer::anim_background(float) {
    play::anim_background(engine(), *this, stage());
}
void ChaGameLayer::anim_congrats(eng::Node*, int side) {
    play::congrats_burst(engine(), *this, center, visible, side);
}

void ChaGameLayer::onEnter() {
    eng::Layer::onEnter();
    contacts_.attach(scene(), this, [this](eng::PhysicsContact& c) { return on_contact_begin(c); });
    play::listen_for_background(*this, life_cycle_listener_);
}

void ChaGameLayer::onExit() {
    // A win pays its reward one second after the panel appears; leaving earlier by the
    // back button must not lose it.
    if (reward_pending_) update_star();
    contacts_.detach(scene());
    play::stop_listening_for_background(engine(), life_cycle_listener_);
    eng::Layer::onExit();
}
