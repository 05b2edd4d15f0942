// The board both modes play on: records, balls, a ball on a block, the danger lines.
#include "play/board_core.h"

#include "platform/action.h"
#include "platform/engine.h"
#include "shell/profile_keys.h"
#include "shell/screen_helpers.h"

namespace play {

using eng::Vec2;

// Keeps the state of a running board: block records, balls, score and counters, and the nodes that
// show them. build() has to come first, since it makes the container and stores the rules that the
// other methods read. A mode fills a record with add_shape() and add_number() and hands it to
// append(). Contacts then come in through hit(), which lowers the number or breaks the block and
// reports through the hooks. next_live_ runs beside the records so that check_danger() can skip
// broken ones.
BoardCore::BoardCore(eng::Engine& engine, eng::Node& layer) : engine_(engine), layer_(layer) {}

void BoardCore::build(Vec2 center, BoardRules rules) {
    rules_ = std::move(rules);
    container_ = eng::Node::create(engine_);
    container_->setPosition(center);
    layer_.addChild(container_, kContainerZ);
}

// --- records ----------------------------------------------------------------------------

void BoardCore::append(BlockRecord b) {
    // next_live_ has one entry more than blocks_: the last one points to itself and ends each
    // search. A live record points to itself, a dead one to its successor, so live, gone, live
    // gives {0, 2, 2, 3}.
    const int index = static_cast<int>(blocks_.size());
    const bool live = b.kind != kKindGone && b.kind != kKindPowerUp;
    if (next_live_.empty()) next_live_.push_back(0);
    next_live_[index] = live ? index : index + 1;
    next_live_.push_back(index + 1);
    blocks_.push_back(std::move(b));
}

void BoardCore::mark_gone(int index) {
    blocks_[index].kind = kKindGone;
    next_live_[index] = index + 1;
}

// Returns i itself when that record is live, and blocks_.size() when none is left; i may be at
// most that size. Each step also shortens the chain: with records 0 to 3 gone and 4 live, a first
// search from 0 visits 2 and then 4.
int BoardCore::next_live(int i) {
    while (next_live_[i] != i) {
        next_live_[i] = next_live_[next_live_[i]];
        i = next_live_[i];
    }
    return i;
}

void BoardCore::add_shape(BlockRecord& b, BlockLook look) {
    look.kind = b.kind;
    look.deco = rules_.deco;
    look.hits = b.hits;
    // The tag uses the index of the next append(), so b has to be appended before another record
    // is.
    look.tag = kTagBlockBase + next_index();
    BlockSprites sprites =
        make_block_sprites(engine_, *container_, {b.x, b.y}, look, rules_.palette);
    b.sprite = sprites.main;
    b.flash = sprites.flash;
    b.outline = sprites.outline;
}

void BoardCore::add_number(BlockRecord& b, int hits) {
    const int deco = rules_.deco;
    b.label = eng::Label::create(engine_, number_text(hits, b.kind == kKindTriangle),
                                 "KohinoorTelugu-Light", 8);
    b.label->setPosition(b.x, b.y);
    b.label->setColor(screen::hx(deco == 2 || deco == 3 || deco == 5 ? "ffffff" : "000000"));
    // The label hangs in the container and not under the sprite, so a turning hexagon leaves the
    // number upright, and break_block() has to remove it separately.
    container_->addChild(b.label, 110);
}

// --- balls ------------------------------------------------------------------------------

void BoardCore::add_ball(float x, float y, bool resting, uint8_t opacity) {
    ++ball_count_;
    auto sprite =
        make_ball(engine_, rules_.ball_index, {x, y}, kTagBallBase + ball_count_, opacity, resting);
    layer_.addChild(sprite, kBallZ);
    balls_.push_back({sprite});
    if (hooks_.balls_changed) hooks_.balls_changed();
}

// --- a ball on a block --------------------------------------------------------------------

bool BoardCore::counts(const eng::Node& ball, const eng::Node& node) const {
    if (!rules_.armed_balls_only) return true;
    // Unarmed balls (opacity 253) pass through; under the glow style the block's main
    // sprite is invisible, so the ball alone decides.
    if (rules_.deco != 5) return node.opacity() == 255 && ball.opacity() == 255;
    return node.opacity() == 255 || ball.opacity() == 255;
}

bool BoardCore::hit(eng::Node& ball, eng::Node& node, int damage) {
    if (!counts(ball, node)) return false;
    const int index = node.tag() - kTagBlockBase;
    if (index < 0 || index >= static_cast<int>(blocks_.size())) return false;
    BlockRecord& b = blocks_[index];
    // Broke earlier in this step, or an item, which is picked up, not hit.
    if (b.kind == kKindGone || b.kind == kKindPowerUp) return false;
    // With damage 1 a special ball has d = 2: a block of 3 hits is left with 1, and one of 2
    // breaks.
    const int d = ball_damage(ball, damage);
    if (b.hits > d)
        hit_block(b, d);
    else
        break_block(b, index);
    return true;
}

eng::Color3 BoardCore::outline_or_sprite_color(const BlockRecord& b) const {
    if (rules_.effects_take_outline_color && rules_.deco == 5 && b.outline)
        return b.outline->color();
    return b.sprite->color();
}

// Only for a block that outlasts the hit (b.hits > d), so the number stays above 0. It needs
// b.label, so add_number() must have run for the record.
void BoardCore::hit_block(BlockRecord& b, int d) {
    b.hits -= d;
    score_ = static_cast<int>(score_ + d * rules_.score_per_damage);
    char text[16];
    b.label->setString(number_text(b.hits, b.kind == kKindTriangle, text));
    set_block_color(*b.sprite, b.hits, hooks_.number_reference ? hooks_.number_reference() : 0,
                    rules_.palette);
    if (rules_.deco == 5 && b.outline)
        set_block_color(*b.outline, b.hits,
                        hooks_.outline_reference ? hooks_.outline_reference() : 0, rules_.palette);
    if (b.flash && hooks_.flash) hooks_.flash(*b.flash, outline_or_sprite_color(b));
}

// b refers into blocks_, so a hook called from here must not append a record: growth of the vector
// would leave b dangling.
void BoardCore::break_block(BlockRecord& b, int index) {
    auto& e = engine_;
    // Only the remaining points count.
    score_ = static_cast<int>(score_ + b.hits * rules_.score_per_damage);
    if (hooks_.breaking) hooks_.breaking(b);
    ++blocks_broken_;
    const int kind = b.kind;
    mark_gone(index);
    const Vec2 p = container_->convertToWorldSpace(b.sprite->position());

    if (kind == kKindCircle && b.boss == 0) {
        // Copied, because the reward calls it 0.6 seconds later, after this function has returned.
        auto won = hooks_.ball_won;
        circle_reward(e, layer_, *container_, *b.sprite, b.bonus_ball.get(), rules_.deco, p,
                      [won](eng::Node* n, Vec2 at) {
                          if (won) won(n, at);
                      });
    } else {
        BurstParams bp;
        const int range = hooks_.burst_range ? hooks_.burst_range() : 0;
        // The draw is made for a range of 0 too, so the random sequence does not depend on the
        // hook. A range of 100 gives colour values 0 to 24.
        bp.colorValue = static_cast<int>(lrand48() % (range > 0 ? range : 1)) / 4;
        set_theme_particles(bp, rules_.theme_index);
        // Comes after set_theme_particles(), which overwrites both values: a themed 15 and 4
        // become 30 and 8.
        if (b.boss == 1) {
            bp.count *= 2;
            bp.multiplier *= 2;
        }
        bp.particleFrame = rules_.particle_frame;
        bp.colorReference = hooks_.number_reference ? hooks_.number_reference() : 0;
        bp.palette = rules_.palette;
        break_burst(e, layer_, layer_.convertToNodeSpace(p), *b.sprite, outline_or_sprite_color(b),
                    kind, rules_.deco, bp);
    }
    if (b.label) remove_by_action(*b.label);
    remove_by_action(*b.sprite);

    if (b.stars > 0) {
        const int cohort = e.store().getInt(profile::kMixpanelCohort);
        screen::delay_sound(e, cohort == profile::cohort::kShootSound ? "coin2.mp3" : "star.mp3");
        const Vec2 from = b.star ? b.star->worldPosition() : p;
        if (b.star) {
            b.star->setOpacity(0);
            remove_by_action(*b.star);
        }
        if (hooks_.stars) hooks_.stars(from, b.stars);
        b.stars = 0;
    }
}

// --- the lines and the end ----------------------------------------------------------------

Danger BoardCore::check_danger(float cy, const DangerLines& lines) {
    // Heights are compared in world space. With cy 300 and the default lines, a centre under 250
    // warns and one under 200 is death. With bottom_edge, a shape 32 units high at scale 0.75
    // reaches 12 lower, so it dies once its centre is under 212. Exactly on a line does not count.
    Danger danger;
    const int total = static_cast<int>(blocks_.size());
    // An empty board has no next_live_ entry to read.
    if (total == 0) return danger;  // an empty level
    int counted = 0;
    for (int i = next_live(0); i < total && counted < 8; i = next_live(i + 1)) {
        const BlockRecord& b = blocks_[i];
        if (b.kind == kKindGone || b.kind == kKindPowerUp) {
            next_live_[i] = i + 1;  // changed behind the index's back
            continue;
        }
        ++counted;
        const Vec2 p = container_->convertToWorldSpace(b.sprite->position());
        if (p.y < cy - lines.warn_below) danger.warn = true;
        const double at = lines.bottom_edge
                              ? p.y - 0.5 * (b.sprite->contentSize().height * b.sprite->scaleY())
                              : p.y;
        if (at < cy - lines.death_below) {
            danger.dead = true;
            return danger;
        }
    }
    return danger;
}

void BoardCore::stop_at_game_over(eng::Scene* scene, eng::Node& dangerLine, eng::Node& dangerZone) {
    stop_field_at_game_over(scene, *container_, balls_, dangerLine, dangerZone);
}

void BoardCore::set_tally_for_test(int score, int blocksBroken, int ballCount) {
    score_ = score;
    blocks_broken_ = blocksBroken;
    ball_count_ = ballCount;
}

}  // namespace play
