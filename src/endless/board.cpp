// The endless board: row generation, bosses, power-up items and block colours.
//
// The order of the lrand48() draws is part of the game: a seeded run replays exactly, so
// every draw below happens in the order written, also when its value is overridden.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "endless/phy_game_layer.h"
#include "platform/action.h"
#include "play/block_sprite.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
using screen::hx;
namespace act = eng::act;

namespace {

const char* kPowerUpColors[4] = {"ffffff", "ec4051", "d5c900", "32a2f2"};

}  // namespace

void PhyGameLayer::set_block_color(eng::Node& sprite, int number, float reference) {
    play::set_block_color(sprite, number, reference, palette);
}

// --- record bookkeeping ----------------------------------------------------------------

// Appends a record and keeps the two indexes that make the room test and the death check
// independent of the length of the run.
static void index_new_record(const PhyGameLayer::block& b, int index, std::vector<int>& room,
                             std::vector<int>& nextLive) {
    bool live = b.kind != play::kKindGone && b.kind != play::kKindPowerUp;
    if (nextLive.empty()) nextLive.push_back(0);
    nextLive[index] = live ? index : index + 1;
    nextLive.push_back(index + 1);
    if (b.kind == play::kKindSquare || b.kind == play::kKindCircle || b.kind == play::kKindHexagon)
        room.push_back(index);
}

void PhyGameLayer::mark_gone(int index) {
    blocks[index].kind = play::kKindGone;
    next_live_[index] = index + 1;
}

int PhyGameLayer::next_live(int i) {
    while (next_live_[i] != i) {
        next_live_[i] = next_live_[next_live_[i]];
        i = next_live_[i];
    }
    return i;
}

// --- rows -------------------------------------------------------------------------------

void PhyGameLayer::generate_block_row() {
    // Room test: the newest square, circle or hexagon still above the field means no row.
    while (!room_candidates_.empty()) {
        const block& b = blocks[room_candidates_.back()];
        if (b.kind == play::kKindSquare || b.kind == play::kKindCircle ||
            b.kind == play::kKindHexagon) {
            Vec2 w = block_container->convertToWorldSpace(b.sprite->position());
            if (w.y > center.y + 200) return;
            break;
        }
        room_candidates_.pop_back();  // broken: it never comes back
    }

    const int n = ball_count;
    const float d = difficulty;
    const int r = row_counter;
    const float u = engine().random().uniform();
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
        block record;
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
    ++row_counter;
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

void PhyGameLayer::make_block(int c, int r, bool powerCell, int starDie, int& budget) {
    auto& e = engine();
    const int n = ball_count;
    const float d = difficulty;
    const bool started = run_started();
    const uint8_t opacity = started ? 255 : 0;

    block b;
    b.boss = 0;
    b.x = 25.0f * c - 75;
    b.y = kRowBaseY + 25.0f * r;
    b.column = c;
    b.row = r;
    const int index = static_cast<int>(blocks.size());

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
    const float reference = n * base_strength;
    add_block_shape(b, index, opacity, b.kind == play::kKindHexagon ? 0.78f : 0.75f, reference,
                    started);

    // Number.
    b.label = eng::Label::create(e, play::number_text(b.hits, b.kind == play::kKindTriangle),
                                 "KohinoorTelugu-Light", 8);
    b.label->setPosition(b.x, b.y);
    b.label->setColor(hx(deco == 2 || deco == 3 || deco == 5 ? "ffffff" : "000000"));
    b.label->setOpacity(powerCell ? 0 : opacity);
    block_container->addChild(b.label, 110);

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

    b.stars = 0;
    if (starDie == 1 && (b.kind == play::kKindSquare || b.kind == play::kKindHexagon)) {
        // The star sits above the number, never behind its digits.
        auto star = eng::Sprite::createWithFrame(e, "star_color.png");
        star->setPosition(b.x, b.y + kStarRise);
        star->setOpacity(opacity);
        star->setScale(0.35f);
        b.label->setPosition(b.x, b.y - kNumberDrop);
        block_container->addChild(star, 109);
        b.star = star;
        b.stars = 1;
        b.label->setColor(hx("000000"));
    }
    if (b.kind == play::kKindCircle) {
        auto bonus = play::make_bonus_ball(e, *block_container, {b.x, b.y}, ball_index, opacity);
        b.label->setPosition(b.x, b.y + kNumberRise);  // clear of the extra ball
        b.bonus_ball = bonus.ball;
        b.bonus_ring = bonus.ring;
    }
    blocks.push_back(b);
    index_new_record(blocks.back(), index, room_candidates_, next_live_);
}

// The shape of a block record, for rows and bosses alike: main sprite (tag 100 + index,
// coloured against `reference`) in the block container, its hit flash, the decoration,
// the static body, and the endless turn of a hexagon.
void PhyGameLayer::add_block_shape(block& b, int index, uint8_t opacity, float scale,
                                   float reference, bool started) {
    play::BlockLook look;
    look.kind = b.kind;
    look.deco = deco;
    look.hits = b.hits;
    look.tag = play::kTagBlockBase + index;
    look.scale = scale;
    look.opacity = opacity;
    look.reference = reference;
    look.edgeReference = reference;
    look.decorationShows = started;
    auto sprites = play::make_block_sprites(engine(), *block_container, {b.x, b.y}, look, palette);
    b.sprite = sprites.main;
    b.flash = sprites.flash;
    b.outline = sprites.outline;
}

// --- bosses -----------------------------------------------------------------------------

void PhyGameLayer::create_boss(int c, block b) {
    auto& e = engine();
    const int r = row_counter;
    int die = static_cast<int>(lrand48() % 100);
    b.kind = die <= 32 ? play::kKindSquare : die >= 66 ? play::kKindHexagon : play::kKindCircle;
    b.boss = 1;
    b.column = c;
    b.row = r;
    b.x = static_cast<float>(25.0 * c - 87.5);
    b.y = kRowBaseY + 25.0f * r - 12.5f;
    b.hits = 2 * static_cast<int>(ball_count * difficulty);
    b.stars = 3;
    b.bonus_ball.reset();
    b.bonus_ring.reset();
    const float reference = ball_count * base_strength;
    const int index = static_cast<int>(blocks.size());

    const float scale = b.kind == play::kKindSquare   ? 1.54f
                        : b.kind == play::kKindCircle ? 1.5f
                                                      : 1.56f;
    add_block_shape(b, index, 255, scale, reference, run_started());

    b.label = eng::Label::create(e, play::number_text(b.hits, false), "KohinoorTelugu-Light", 12);
    b.label->setPosition(b.x, b.y - kBossNumberDrop);
    b.label->setOpacity(255);
    block_container->addChild(b.label, 110);

    auto star = eng::Sprite::createWithFrame(e, "star_color.png");
    star->setPosition(b.x, b.y + kBossStarRise);
    star->setOpacity(255);
    star->setScale(0.6f);
    block_container->addChild(star, 109);
    b.star = star;
    b.label->setColor(hx("000000"));

    clear_cells_under_boss(c, r);
    blocks.push_back(b);
    index_new_record(blocks.back(), index, room_candidates_, next_live_);
}

// The boss fills a 2 x 2 square: the cells of this row before it and two of the row below.
void PhyGameLayer::clear_cells_under_boss(int c, int r) {
    const int n = static_cast<int>(blocks.size());
    for (int i = n - 1; i >= std::max(0, n - 9); --i) {
        block& b = blocks[i];
        bool covered = (b.column == c - 1 && (b.row == r || b.row == r - 1)) ||
                       (b.column == c && b.row == r - 1);
        if (!covered || b.kind <= 0) continue;
        if (b.kind == play::kKindCircle && b.bonus_ball) screen::sp_clean(b.bonus_ball.get());
        mark_gone(i);
        if (b.label) screen::sp_clean(b.label.get());
        if (b.sprite) screen::sp_clean(b.sprite.get());
        if (b.stars == 1) {
            b.stars = 0;
            if (b.star) screen::sp_clean(b.star.get());
        }
    }
}

// --- power-up items ---------------------------------------------------------------------

void PhyGameLayer::create_power_up(int c, block b) {
    auto& e = engine();
    long draw = lrand48();
    // Until the first pick-up of a run only the ball and cannon power-ups appear.
    int kind =
        powerups_taken != 0 ? static_cast<int>(draw % 3) + 1 : static_cast<int>(lrand48() % 2) + 1;
    b.kind = play::kKindPowerUp;
    b.powerup_kind = kind;
    b.x = c * 25.0f - 75;
    b.y = kRowBaseY + row_counter * 25.0f;
    b.column = c;
    b.row = row_counter;
    b.boss = 0;
    b.stars = 0;
    const eng::Color3 color = hx(kPowerUpColors[kind]);

    auto disc = eng::Sprite::createWithFrame(e, "circle.png");
    disc->setPosition(b.x, b.y);
    disc->setScale(0.4f);
    disc->setOpacity(255);
    disc->setColor(color);
    disc->setTag(10 + kind);
    auto body = eng::PhysicsBody::createCircle(0.5f * disc->contentSize().width, {0, 1, 0});
    play::make_static_field_body(*body);
    disc->setPhysicsBody(body);
    block_container->addChild(disc, 110);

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
    const int index = static_cast<int>(blocks.size());
    blocks.push_back(b);
    index_new_record(blocks.back(), index, room_candidates_, next_live_);
}

eng::Color3 PhyGameLayer::powerup_color(int kind) {
    return hx(kPowerUpColors[kind >= 1 && kind <= 3 ? kind : 0]);
}
