/*
 * Builds the fixed scenery of a game layer from tinted, scaled sprites. The field comes from a
 * table of solid pieces, each given a static physics body, plus a cover and two warning sprites
 * that have none. The cannon is one base sprite with a body, and its rings and barrel hang under
 * it as children. Both builders return just the sprites a caller needs to animate later.
 */
#include "play/static_field.h"

#include "platform/physics.h"
#include "play/play_rules.h"
#include "shell/screen_helpers.h"

namespace play {

using eng::Vec2;
using screen::frame;
using screen::hx;

namespace {

struct Piece {
    int tag;
    Vec2 anchor, at, scale;
    int z;
    float restitution;
};

void add_piece(eng::Node& layer, const Piece& p) {
    auto s = frame(layer.engine(), "square.png", p.at);
    s->setAnchor(p.anchor);
    s->setScale(p.scale.x, p.scale.y);
    s->setColor(hx("222222"));
    s->setTag(p.tag);
    // The box takes the unscaled content size; the sprite's scale is what stretches it to the
    // drawn size.
    auto body =
        eng::PhysicsBody::createBox(layer.engine(), s->contentSize(), {0, p.restitution, 0});
    make_static_field_body(*body);
    s->setPhysicsBody(body);
    layer.addChild(s, p.z);
}

std::shared_ptr<eng::Sprite> warning_piece(eng::Node& layer, Vec2 at, float anchorY,
                                           float thickness, int z) {
    auto s = frame(layer.engine(), "square.png", at);
    s->setAnchor({0.5f, anchorY});
    s->setScale(6, thickness);
    s->setColor(hx("ff0000"));
    s->setOpacity(0);
    layer.addChild(s, z);
    return s;
}

}  // namespace

FieldPieces build_static_field(eng::Node& layer, Vec2 c, const FieldLook& look) {
    const float cx = c.x, cy = c.y;
    // Each anchor sits on the edge facing the play area, so scale grows a piece outwards only: a
    // ceiling of thickness 3 still has its underside at cy + 130. Ceiling and walls have
    // restitution 1, the floor halves 0.
    const Piece pieces[] = {
        {kTagCeiling, {0.5f, 0}, {cx, cy + 130}, {7, look.ceiling_thickness}, 100, 1},
        {kTagFloorLeft, {1, 1}, {cx - 0.5f, cy - 120}, {5, 1}, 89, 0},
        {kTagFloorRight, {0, 1}, {cx + 0.5f, cy - 120}, {5, 1}, 89, 0},
        {kTagWallLeft, {1, 0.5f}, {cx - 90, cy}, {2, 12}, 100, 1},
        {kTagWallRight, {0, 0.5f}, {cx + 90, cy}, {2, 12}, 100, 1},
    };
    for (const Piece& p : pieces) add_piece(layer, p);

    // Drawn over the floor halves (89) and walls (100), it hides the gap at cx. It has no body, so
    // the gap stays open to physics.
    auto cover = frame(layer.engine(), "square.png", {cx, cy - 120});
    cover->setAnchor({0.5f, 1});
    cover->setScale(7, 3);
    cover->setColor(hx("222222"));
    layer.addChild(cover, 101);

    FieldPieces out;
    out.danger_line = warning_piece(layer, {cx, cy - 97}, look.warning_anchor_y, 0.03f, 1000);
    out.danger_zone = warning_piece(layer, {cx, cy - 97}, look.warning_anchor_y, 3, 10);
    return out;
}

CannonPieces build_cannon(eng::Node& layer, Vec2 launch, const CannonLook& look) {
    auto& e = layer.engine();
    CannonPieces out;
    out.base = frame(e, "circle.png", launch);
    out.base->setTag(kTagCannonBase);
    out.base->setColor(hx(look.base_color));
    out.base->setOpacity(look.base_opacity);
    layer.addChild(out.base, 90);
    // Children are placed in the base's own space, so they use its middle, not launch.
    Vec2 mid = screen::middle_of(*out.base);
    if (look.shadow) {
        auto shadow = frame(e, "oval_back.png", {mid.x, mid.y + 5}, 0.75f);
        shadow->setColor(hx("333333"));
        shadow->setOpacity(64);
        out.base->addChild(shadow, 10);
    }
    auto inner = frame(e, "circle.png", mid, 1.125f);
    inner->setColor(hx("444444"));
    out.base->addChild(inner, look.ring_z);
    auto outer = frame(e, "circle.png", mid, 1.2f);
    outer->setColor(hx("191919"));
    out.base->addChild(outer, look.ring_z - 1);

    out.barrel = frame(e, "square_half.png", mid);
    out.barrel->setAnchor({0.5f, 0.5f});
    // Long enough to show past the base's discs, so it is seen to turn with the aim.
    out.barrel->setScale(0.4f, 0.95f);
    out.barrel->setColor(hx("444444"));
    out.base->addChild(out.barrel, look.barrel_z);
    // As a child, the rim turns with the barrel and multiplies its scale: 0.4 * 1.1 gives 0.44
    // across.
    auto rim = frame(e, "square_half.png", screen::middle_of(*out.barrel));
    rim->setScale(1.1f, 1.03f);
    rim->setColor(hx("191919"));
    out.barrel->addChild(rim, look.barrel_z - 1);

    eng::Size size = out.base->contentSize();
    auto body = eng::PhysicsBody::createBox(out.base->engine(),
                                            {0.25f * size.width, 0.5f * size.height}, {0, 0, 0});
    make_static_field_body(*body);
    out.base->setPhysicsBody(body);
    return out;
}

}  // namespace play
