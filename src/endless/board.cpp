// The endless board: row generation, bosses, power-up items, block colours, and what a ball
// does to a block.
//
// The order of the lrand48() draws is part of the game: a seeded run replays exactly, so
// every draw below happens in the order written, also when its value is overridden.
#include "endless/board.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/action.h"
#include "play/block_sprite.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
namespace act = eng::act;

namespace {

constexpr float kTriangleNumberWidth = 11;  // design units, in the triangle's wide part
// Grows the endless field row by row, fills its cells by random draws and settles what a ball's
// touch does to a block. generate_row decides per cell between a block, a boss and a power-up
// item; their makers build the nodes and end in append, which fixes the record's index. A block
// sprite's tag carries that index, so hit can go from a touched node back to its record and on to
// hit_block or break_block. The blocks hang in one moving container, so their positions are
// converted to world space before they are compared with the field. build has to run before the
// first row.
const char* kPowerUpColors[4] = {"ffffff", "ec4051", "d5c900", "32a2f2"};

// A block's number: white on the dark inside of the outlined styles (2, 3) and of the
// glowing one (5), black on the solid shapes.
const char* number_colour(int deco) {
    return deco == 2 || deco == 3 || deco == 5 ? "ffffff" : "000000";
}

}  // namespace

Board::Board(eng::Engine& engine, eng::Node& layer, const RunSetup& setup)
    : engine_(engine), layer_(layer), setup_(setup), core_(engine, layer) {}

void Board::build() {
    play::BoardRules rules = play::theme_rules(setup_);
    rules.score_per_damage = kScorePerDamage;
    rules.armed_balls_only = true;
    core_.build(setup_.center, rules);

    play::BoardHooks hooks;
    hooks.number_reference = [this] { return reference(); };
    hooks.outline_reference = [this] { return reference(); };
    hooks.burst_range = [this] {
        return static_cast<int>(core_.ball_count() * links_.difficulty());
    };
    hooks.flash = [this](eng::Node& flash, eng::Color3 color) {
        if (links_.flashes) links_.flashes->start(flash, color);
    };
    hooks.ball_won = [this](eng::Node*, Vec2 at) { add_ball(at.x, at.y, false); };
    hooks.stars = [this](Vec2 from, int count) { links_.stars(from, count); };
    hooks.balls_changed = [this] { links_.balls_changed(); };
    core_.set_hooks(std::move(hooks));
}

// --- record bookkeeping ----------------------------------------------------------------

// Appends a record, minding the room test's list.
void Board::append(Block b) {
    if (b.kind == play::kKindSquare || b.kind == play::kKindCircle || b.kind == play::kKindHexagon)
        room_candidates_.push_back(core_.next_index());
    core_.append(std::move(b));
}

// --- rows -------------------------------------------------------------------------------

void Board::generate_row() {
    // Room test: the newest square, circle or hexagon still above the field means no row.
    while (!room_candidates_.empty()) {
        const Block& b = core_.blocks()[room_candidates_.back()];
        if (b.kind == play::kKindSquare || b.kind == play::kKindCircle ||
            b.kind == play::kKindHexagon) {
            Vec2 w = core_.container()->convertToWorldSpace(b.sprite->position());
            if (w.y > setup_.center.y + 200) return;
            break;
        }
        room_candidates_.pop_back();  // broken: it never comes back
    }

    const int n = core_.ball_count();
    const float d = links_.difficulty();
    const int r = row_counter_;
    const float u = engine_.random().uniform();
    int budget;
    if (r <= 4)
        budget = static_cast<int>(std::max(35.0, static_cast<double>(n * d) * 0.5));
    else
        budget = static_cast<int>(static_cast<float>(static_cast<int>(n * d)) * (u + 1));

    int powerColumn = -1, bossColumn = -1;
    if (r % 15 == 14) powerColumn = static_cast<int>(lrand48() % 7);
    if (r % 15 == 10) bossColumn = static_cast<int>(lrand48() % 4 + 2);

    for (int c = 0; c < 7; ++c) {
        int gap, starDie;
        if (r >= 5) {
            gap = static_cast<int>(lrand48() % 5);
            starDie = static_cast<int>(lrand48() % 11);
        } else {
            lrand48();
            lrand48();
            gap = static_cast<int>(lrand48() % 8);
            starDie = static_cast<int>(lrand48() % 5);
        }
        if (r <= 1) {  // the first two rows are full and carry no stars
            starDie = 0;
            gap = 2;
        }
        Block record;
        record.column = c;
        record.row = r;
        if (c == powerColumn) {
            create_power_up(c, record);
            starDie = 0;
            if (c == bossColumn) {
                create_boss(c, record);
                continue;
            }
            make_block(c, r, true, starDie, budget);
        } else if (c == bossColumn) {
            create_boss(c, record);
        } else if (gap > 1) {
            make_block(c, r, false, starDie, budget);
        }
    }
    ++row_counter_;
}

static int shape_kind(int die, int triangleLimit) {
    if (die < triangleLimit) return play::kKindTriangle;
    if (die < 70) return play::kKindSquare;
    if (die < 90) return play::kKindCircle;
    return play::kKindHexagon;
}

// A block's decorations keep clear of its digits: a star above the number, which moves
// down a little; a circle's number above the extra ball in its lower half.
constexpr float kStarRise = 6.5f, kNumberDrop = 3, kNumberRise = 2.5f;
constexpr float kBossStarRise = 12, kBossNumberDrop = 5;

void Board::make_block(int c, int r, bool powerCell, int starDie, int& budget) {
    auto& e = engine_;
    const int n = core_.ball_count();
    const float d = links_.difficulty();
    const bool started = links_.started();
    const uint8_t opacity = started ? 255 : 0;
    const int deco = setup_.deco;

    Block b;
    b.boss = 0;
    b.x = 25.0f * c - 75;
    b.y = kRowBaseY + 25.0f * r;
    b.column = c;
    b.row = r;

    float m = ceilf(static_cast<float>(budget) * (static_cast<float>(c + 1) / 7) + 1);
    b.hits = static_cast<int>(lrand48() % static_cast<long>(m)) + 1;
    if (r == 0)
        b.hits = static_cast<int>(std::ceil(std::max(2.0, n * static_cast<double>(d) * 0.03)));
    if (r == 1)
        b.hits =
            static_cast<int>(std::ceil(std::max(4.0, n * static_cast<double>(d) * 1.5 * 0.03)));

    int die = static_cast<int>(lrand48() % 100);
    if (powerCell) die = 69;
    if (r <= 1) die = 40;
    int triangleLimit = (n > 20 && r > 5) ? 10 : -1;
    b.kind = shape_kind(die, triangleLimit);

    // Shape and its hit flash.
    const float reference = n * setup_.base_strength;
    add_block_shape(b, opacity, b.kind == play::kKindHexagon ? 0.78f : 0.75f, reference, started);

    // Number.
    core_.add_number(b, b.hits);
    b.label->setOpacity(powerCell ? 0 : opacity);

    budget = static_cast<int>(std::max(static_cast<double>(budget - b.hits), 1.0));

    if (b.kind == play::kKindTriangle) {
        // The edge columns never point their slanted side at the wall next to them.
        long draw = lrand48();
        int turn = c == 0   ? static_cast<int>(lrand48() % 2)
                   : c == 6 ? static_cast<int>(lrand48() % 2 + 2)
                            : static_cast<int>(draw % 4);
        static const Vec2 kLabelOffset[4] = {{-4, -5}, {-4, 5}, {4, 5}, {4, -5}};
        if (turn > 0) b.sprite->runAction(act::rotateBy(0.1f, 90.0f * turn));
        b.label->setPosition(b.x + kLabelOffset[turn].x, b.y + kLabelOffset[turn].y);
    }
    if (deco == 1 || deco == 2 || deco == 3 || deco == 5) b.label->setScale(0.7f, 0.8f);
    // A triangle's number sits in its wide part, which holds two digits: a longer one
    // ("21k") shrinks rather than spill over the slanted side.
    if (b.kind == play::kKindTriangle)
        b.label->setMaxWidth(kTriangleNumberWidth / b.label->scaleX(), eng::Label::kMinFit);

    b.stars = 0;
    if (starDie == 1 && (b.kind == play::kKindSquare || b.kind == play::kKindHexagon)) {
        // The star sits above the number, never behind its digits.
        auto star = eng::Sprite::createWithFrame(e, "star_color.png");
        star->setPosition(b.x, b.y + kStarRise);
        star->setOpacity(opacity);
        star->setScale(0.35f);
        b.label->setPosition(b.x, b.y - kNumberDrop);
        core_.container()->addChild(star, 109);
        b.star = star;
        b.stars = 1;
        // The number no longer sits on the star: it keeps the style's own colour, white on
        // the dark inside of the outlined and glowing styles.
    }
    if (b.kind == play::kKindCircle) {
        auto bonus =
            play::make_bonus_ball(e, *core_.container(), {b.x, b.y}, setup_.ball_index, opacity);
        b.label->setPosition(b.x, b.y + kNumberRise);  // clear of the extra ball
        b.bonus_ball = bonus.ball;
        b.bonus_ring = bonus.ring;
    }
    append(std::move(b));
}

// The shape of a block record, for rows and bosses alike: main sprite (tag 100 + index,
// coloured against `reference`) in the block container, its hit flash, the decoration,
// the static body, and the endless turn of a hexagon.
void Board::add_block_shape(Block& b, uint8_t opacity, float scale, float reference, bool started) {
    play::BlockLook look;
    look.scale = scale;
    look.opacity = opacity;
    look.reference = reference;
    look.edgeReference = reference;
    look.decorationShows = started;
    core_.add_shape(b, look);
}

// --- bosses -----------------------------------------------------------------------------

void Board::create_boss(int c, Block b) {
    auto& e = engine_;
    const int r = row_counter_;
    int die = static_cast<int>(lrand48() % 100);
    b.kind = die <= 32 ? play::kKindSquare : die >= 66 ? play::kKindHexagon : play::kKindCircle;
    b.boss = 1;
    b.column = c;
    b.row = r;
    b.x = static_cast<float>(25.0 * c - 87.5);
    b.y = kRowBaseY + 25.0f * r - 12.5f;
    b.hits = 2 * static_cast<int>(core_.ball_count() * links_.difficulty());
    b.stars = 3;
    b.bonus_ball.reset();
    b.bonus_ring.reset();
    const float reference = core_.ball_count() * setup_.base_strength;

    const float scale = b.kind == play::kKindSquare   ? 1.54f
                        : b.kind == play::kKindCircle ? 1.5f
                                                      : 1.56f;
    add_block_shape(b, 255, scale, reference, links_.started());

    b.label = eng::Label::create(e, play::number_text(b.hits, false), "KohinoorTelugu-Light", 12);
    b.label->setPosition(b.x, b.y - kBossNumberDrop);
    b.label->setOpacity(255);
    core_.container()->addChild(b.label, 110);

    auto star = eng::Sprite::createWithFrame(e, "star_color.png");
    star->setPosition(b.x, b.y + kBossStarRise);
    star->setOpacity(255);
    star->setScale(0.6f);
    core_.container()->addChild(star, 109);
    b.star = star;
    // Off the star, the number takes the style's colour, as on every block.
    b.label->setColor(hx(number_colour(setup_.deco)));

    clear_cells_under_boss(c, r);
    append(std::move(b));
}

// The boss fills a 2 x 2 square: the cells of this row before it and two of the row below.
void Board::clear_cells_under_boss(int c, int r) {
    const int n = core_.next_index();
    for (int i = n - 1; i >= std::max(0, n - 9); --i) {
        Block& b = core_.record(i);
        bool covered = (b.column == c - 1 && (b.row == r || b.row == r - 1)) ||
                       (b.column == c && b.row == r - 1);
        if (!covered || b.kind <= 0) continue;
        if (b.kind == play::kKindCircle && b.bonus_ball) screen::sp_clean(b.bonus_ball.get());
        core_.mark_gone(i);
        if (b.label) screen::sp_clean(b.label.get());
        if (b.sprite) screen::sp_clean(b.sprite.get());
        if (b.stars == 1) {
            b.stars = 0;
            if (b.star) screen::sp_clean(b.star.get());
        }
    }
}

// --- power-up items ---------------------------------------------------------------------

void Board::create_power_up(int c, Block b) {
    auto& e = engine_;
    long draw = lrand48();
    // Until the first pick-up of a run only the ball and cannon power-ups appear.
    int kind = links_.powerups_taken() != 0 ? static_cast<int>(draw % 3) + 1
                                            : static_cast<int>(lrand48() % 2) + 1;
    b.kind = play::kKindPowerUp;
    b.powerup_kind = kind;
    b.x = c * 25.0f - 75;
    b.y = kRowBaseY + row_counter_ * 25.0f;
    b.column = c;
    b.row = row_counter_;
    b.boss = 0;
    b.stars = 0;
    const eng::Color3 color = hx(kPowerUpColors[kind]);

    auto disc = eng::Sprite::createWithFrame(e, "circle.png");
    disc->setPosition(b.x, b.y);
    disc->setScale(0.4f);
    disc->setOpacity(255);
    disc->setColor(color);
    disc->setTag(10 + kind);
    auto body = eng::PhysicsBody::createCircle(e, 0.5f * disc->contentSize().width, {0, 1, 0});
    play::make_static_field_body(*body);
    disc->setPhysicsBody(body);
    core_.container()->addChild(disc, 110);

    Vec2 mid{disc->contentSize().width / 2, disc->contentSize().height / 2};
    char icon[32];
    std::snprintf(icon, sizeof icon, "power%d.png", kind);
    auto glyph = eng::Sprite::createWithFrame(e, icon);
    glyph->setPosition(mid);
    glyph->setColor(hx("ffffff"));
    disc->addChild(glyph, 2);
    auto ring = eng::Sprite::createWithFrame(e, "circle_ring.png");
    ring->setPosition(mid);
    ring->setScale(1.6f);
    ring->setColor(color);
    ring->runAction(act::repeatForever(
        act::sequence({act::scaleBy(0.25f, 1.1f), act::scaleBy(0.25f, 0.9090909f)})));
    disc->addChild(ring, 1);

    b.sprite = disc;
    append(std::move(b));
}

eng::Color3 Board::powerup_color(int kind) {
    return hx(kPowerUpColors[kind >= 1 && kind <= 3 ? kind : 0]);
}

// --- balls ------------------------------------------------------------------------------

void Board::add_ball(float x, float y, bool resting) {
    core_.add_ball(x, y, resting, links_.started() ? 255 : 253);
}

// --- the start, the descent and the end -------------------------------------------------

void Board::reveal() {
    const int deco = setup_.deco;
    const uint8_t outlineOpacity = deco == 1 ? 48 : deco == 5 ? 255 : 128;
    for (auto& b : core_.blocks()) {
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

void Board::slide(float duration, Vec2 by) {
    core_.container()->runAction(act::moveBy(duration, by));
}

void Board::hold() {
    core_.container()->stopAllActions();
}
