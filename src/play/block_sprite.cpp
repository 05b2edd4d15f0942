/*
 * Builds the nodes for a block and for the ball shown in a circle block, and hangs the root
 * sprites in the caller's container. The main sprite carries the flash, the optional decoration
 * and the static body, so they go where it goes. Shapes and colours come from the play rules. The
 * decoration is made after the main sprite's opacity is set, because one style overrides that
 * opacity.
 */
#include "play/block_sprite.h"

#include <cstdio>

#include "platform/action.h"
#include "shell/screen_helpers.h"

namespace act = eng::act;
using screen::hx;
using screen::middle_of;

namespace play {
namespace {

// Decorations 1 (dark border), 5 (glowing edge in the block colour, the shape itself
// hidden) and 6 (light inner edge); the others have none.
std::shared_ptr<eng::Sprite> make_decoration(eng::Engine& e, eng::Sprite& main,
                                             const BlockLook& look, const Palette& palette) {
    const int deco = look.deco;
    if (deco != 1 && deco != 5 && deco != 6) return nullptr;
    auto outline = eng::Sprite::createWithFrame(
        e, deco == 1 ? boarder_frame(look.kind) : glow_frame(look.kind));
    outline->setPosition(middle_of(main));
    const bool shows = look.decorationShows;
    if (deco == 1) {
        outline->setColor(hx("000000"));
        outline->setOpacity(shows ? 48 : 0);
    } else if (deco == 5) {
        // The edge is coloured against its own reference, so it can differ from the main sprite,
        // which keeps its colour although it is hidden.
        set_block_color(*outline, look.hits, look.edgeReference, palette);
        outline->setOpacity(shows ? 255 : 0);
        // Replaces the look.opacity set by make_block_sprites, so a test for a main sprite at
        // opacity 255 does not hold in this style.
        main.setOpacity(0);  // only the glowing edge shows
    } else {
        outline->setColor(hx("ffffff"));
        outline->setScale(0.9f);
        outline->setOpacity(shows ? 128 : 0);
    }
    main.addChild(outline, 1);
    return outline;
}

}  // namespace

BlockSprites make_block_sprites(eng::Engine& e, eng::Node& container, eng::Vec2 at,
                                const BlockLook& look, const Palette& palette) {
    const char* shape = shape_frame(look.kind, look.deco);
    BlockSprites s;
    s.main = eng::Sprite::createWithFrame(e, shape);
    s.main->setPosition(at);
    s.main->setOpacity(look.opacity);
    s.main->setTag(look.tag);
    set_block_color(*s.main, look.hits, look.reference, palette);
    s.main->setScale(look.scale);
    container.addChild(s.main, 100);
    s.flash = eng::Sprite::createWithFrame(e, shape);
    s.flash->setPosition(middle_of(*s.main));
    s.flash->setOpacity(0);
    // Z-order -10 puts the flash behind the main shape, so around an opaque block only the part
    // that grows past the edge shows.
    s.main->addChild(s.flash, -10);
    s.outline = make_decoration(e, *s.main, look, palette);

    s.main->setPhysicsBody(block_body(s.main->engine(), look.kind, s.main->contentSize()));
    // One turn takes 4 seconds, and the flash and decoration turn with the sprite.
    if (look.kind == kKindHexagon) s.main->runAction(act::repeatForever(act::rotateBy(4, 360)));
    return s;
}

BonusBall make_bonus_ball(eng::Engine& e, eng::Node& container, eng::Vec2 blockAt, int ballIndex,
                          uint8_t opacity) {
    char frame[32];
    std::snprintf(frame, sizeof frame, "ball%d.png", ballIndex);
    BonusBall b;
    b.ball = eng::Sprite::createWithFrame(e, frame);
    // 7 units under the block's centre is also where the shrinking ring of circle_reward_effect
    // ends.
    b.ball->setPosition(blockAt.x, blockAt.y - 7);
    b.ball->setScale(0.2f);
    b.ball->setOpacity(opacity);
    container.addChild(b.ball, 109);
    b.ring = eng::Sprite::createWithFrame(e, "circle.png");
    b.ring->setPosition(middle_of(*b.ball));
    b.ring->setScale(1.1f);
    b.ring->setColor(hx("000000"));
    b.ring->setOpacity(opacity);
    b.ball->addChild(b.ring, -1);
    return b;
}

}  // namespace play
