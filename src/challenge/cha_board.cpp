/*
 * Lays out the challenge's field on the shared board core and passes the core's events on to the
 * game. Each cell value of the level becomes a block or cherry record placed relative to the
 * core's container, so build() has to come before rows and balls. Blocks start hidden, and
 * reveal() fades them in when play begins.
 */
#include "challenge/cha_board.h"

#include <algorithm>

#include "platform/action.h"
#include "platform/physics.h"
#include "shell/screen_helpers.h"

using eng::Vec2;
namespace act = eng::act;

// Only the reference to the setup is kept: the layer fills it in after this constructor has run,
// so no value may be read here.
ChallengeBoard::ChallengeBoard(eng::Engine& engine, eng::Node& layer, const ChallengeSetup& setup)
    : engine_(engine), setup_(setup), core_(engine, layer) {}

void ChallengeBoard::build() {
    play::BoardRules rules = play::theme_rules(setup_);
    rules.effects_take_outline_color = true;
    core_.build(setup_.center, rules);

    play::BoardHooks hooks;
    hooks.number_reference = [this] { return setup_.multiplier * 12.5f; };
    hooks.outline_reference = [] { return kFragmentBase * 12.5f; };
    // Worked out at each call because the ball count grows in play: 20 balls give (20 + 1) x 8 =
    // 168.
    hooks.burst_range = [this] {
        return static_cast<int>((core_.ball_count() + 1) * kFragmentBase);
    };
    hooks.flash = [](eng::Node& flash, eng::Color3 color) { play::flash_hit(flash, color); };
    hooks.breaking = [this](const play::BlockRecord& b) {
        if (links_.breaking) links_.breaking(b);
    };
    hooks.ball_won = [this](eng::Node*, Vec2 at) {
        if (links_.ball_won) links_.ball_won(at);
    };
    hooks.balls_changed = [this] {
        if (links_.balls_changed) links_.balls_changed();
    };
    core_.set_hooks(std::move(hooks));
}

int ChallengeBoard::lay_row(int r) {
    if (r < 0 || r >= static_cast<int>(setup_.rows.size())) return 0;
    const challenge::Row& row = setup_.rows[r];
    int laid = 0;
    for (int c = 0; c < challenge::kColumns; ++c) {
        const int v = row[c];
        challenge::Cell cell = challenge::cell_of(v);
        if (cell == challenge::Cell::Cherry) {
            make_cherry(c, r);
            continue;
        }
        if (cell == challenge::Cell::Empty) continue;
        ++laid;
        make_block(c, r, v);
    }
    return laid;
}

void ChallengeBoard::make_block(int c, int r, int v) {
    auto& e = engine_;
    play::BlockRecord b;
    // Column 3 sits at 25 x 3 - 75 = 0, the container's middle; a higher row number lies further
    // up.
    b.x = 25.0f * c - 75;
    b.y = 25.0f * r - setup_.row_shift + 142;
    b.hits = challenge::block_strength(v, setup_.strength_hundredths);
    challenge::Cell cell = challenge::cell_of(v);
    b.kind = cell == challenge::Cell::Square    ? play::kKindSquare
             : cell == challenge::Cell::Hexagon ? play::kKindHexagon
                                                : play::kKindCircle;
    play::BlockLook look;
    look.scale = b.kind == play::kKindHexagon ? 0.78f : 0.75f;
    look.reference = setup_.multiplier * 12.5f;
    // Taken from the balls on the field at this moment: 20 balls give 160, none would give 0.
    look.edgeReference = core_.ball_count() * kFragmentBase;
    look.decorationShows = false;
    core_.add_shape(b, look);
    core_.add_number(b, b.hits);

    if (b.kind == play::kKindCircle) {
        b.bonus_ball =
            play::make_bonus_ball(e, *core_.container(), {b.x, b.y}, setup_.ball_index, 255).ball;
        b.label->setPosition(b.x, b.y + 2.5f);  // the number clear of the extra ball
    }
    core_.append(std::move(b));
}

void ChallengeBoard::make_cherry(int c, int r) {
    auto& e = engine_;
    play::BlockRecord b;
    // This kind is what reveal() and the query go by to tell a cherry from a block.
    b.kind = play::kKindPowerUp;
    b.x = 25.0f * c - 75;
    b.y = 25.0f * r - setup_.row_shift + 142;
    auto cherry = screen::frame(e, "cherry.png", {b.x, b.y}, 0.6f);
    cherry->setTag(11);
    auto body = eng::PhysicsBody::createCircle(e, 0.5f * cherry->contentSize().width, {0, 1, 0});
    play::make_static_field_body(*body);
    cherry->setPhysicsBody(body);
    core_.container()->addChild(cherry, 100);
    b.sprite = cherry;
    core_.append(std::move(b));
}

void ChallengeBoard::place_starting_balls() {
    const float cx = setup_.center.x, cy = setup_.center.y;
    const int n = setup_.starting_balls;
    const int first = std::min(n, 18);
    // Balls stand 10 apart, centred on the field: 4 balls land at cx - 15, cx - 5, cx + 5 and cx +
    // 15.
    for (int j = 0; j < first; ++j)
        add_ball(static_cast<float>(cx + 5 - first * 5.0 + 10 * j), cy - 60, true);
    // Balls beyond 18 form a second row 10 lower; with 18 or fewer this loop does not run.
    for (int d = 0; d < n - 18; ++d)
        add_ball(static_cast<float>(cx + 5 - (n - 18) * 5.0 + 10 * d), cy - 70, true);
}

void ChallengeBoard::add_ball(float x, float y, bool resting) {
    core_.add_ball(x, y, resting, 255);
}

void ChallengeBoard::reveal() {
    const int deco = setup_.deco;
    for (const auto& b : core_.blocks()) {
        if (b.kind == play::kKindGone) continue;
        // Decoration 5 leaves the sprite's opacity alone and brings the outline to full opacity
        // instead.
        if (deco < 5 || deco == 6) b.sprite->runAction(act::fadeTo(0.5f, 255));
        if (b.kind == play::kKindPowerUp) continue;
        if (b.outline)
            b.outline->runAction(act::fadeTo(0.5f, deco == 1 ? 48 : deco == 5 ? 255 : 128));
        if (b.label) b.label->runAction(act::fadeTo(0.5f, 255));
    }
}
