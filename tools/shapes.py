"""Block shapes, effect frames and decorations (white, so the game tints them)."""
import math

from artlib import (Canvas, WHITE, BLACK, rgb, mix, convex_mask, convex_outline, inset_convex,
                    star_points, heart_points)

BORDER = 2.5      # outline thickness of the "_boarder" frames, units
GLOW_PAD = 6      # how far a glow frame reaches past its 32-unit shape, units


def square_pts(ox=0, oy=0, w=32, h=32):
    return [(ox, oy), (ox + w, oy), (ox + w, oy + h), (ox, oy + h)]


def triangle_pts(ox=0, oy=0):
    # body polygon (0, 16), (-16, -16), (16, -16) in y-up units around the centre
    return [(ox + 16, oy), (ox + 32, oy + 32), (ox, oy + 32)]


def hexagon_pts(ox=0, oy=0):
    # body polygon (-8, 13), (8, 13), (16, 0), (8, -13), (-8, -13), (-16, 0)
    return [(ox + 8, oy), (ox + 24, oy), (ox + 32, oy + 13), (ox + 24, oy + 26),
            (ox + 8, oy + 26), (ox, oy + 13)]


KINDS = {
    "square": (32, 32, square_pts),
    "triangle": (32, 32, triangle_pts),
    "hexagon": (32, 26, hexagon_pts),
}


def _radius(kind):
    # about 15 % of the side; the triangle's sharp corners need a bit more to look rounded
    return {"square": 4.8, "triangle": 4.0, "hexagon": 3.6}[kind]


def polygon_frames(kind):
    w, h, fn = KINDS[kind]
    out = {}
    r = _radius(kind)
    for suffix, rad, border in (("", 0.0, None), ("_rounded", r, None),
                                ("_boarder", 0.0, BORDER), ("_rounded_boarder", r, BORDER)):
        cv = Canvas(w, h)
        pts = fn()
        m = convex_mask(cv, pts, rad) if border is None else convex_outline(cv, pts, border, rad)
        cv.paint(m, WHITE)
        out[f"{kind}{suffix}.png"] = cv.image()
    out[f"{kind}_boarder_glow.png"] = glow_frame(w, h, lambda cv, ox, oy: fn(ox, oy))
    return out


def glow_frame(w, h, pts_fn=None, circle=False):
    """An outline on the shape's own box with a soft glow spilling GLOW_PAD units out."""
    W, H = w + 2 * GLOW_PAD, h + 2 * GLOW_PAD
    cv = Canvas(W, H)
    if circle:
        outer = cv.m_circle(W / 2, H / 2, w / 2)
        inner = cv.m_circle(W / 2, H / 2, w / 2 - BORDER)
        band = cv.sub(outer, inner)
    else:
        band = convex_outline(cv, pts_fn(cv, GLOW_PAD, GLOW_PAD), BORDER, 1.0)
    cv.paint(cv.blur(band, 3.0), WHITE, 0.9)
    cv.paint(cv.blur(band, 1.2), WHITE, 0.9)
    cv.paint(band, WHITE)
    return cv.image()


def circle_frames():
    out = {}
    cv = Canvas(32, 32)
    cv.paint(cv.m_circle(16, 16, 16), WHITE)
    out["circle.png"] = cv.image()
    cv = Canvas(32, 32)
    cv.paint(cv.sub(cv.m_circle(16, 16, 16), cv.m_circle(16, 16, 16 - BORDER)), WHITE)
    out["circle_boarder.png"] = cv.image()
    out["circle_boarder_glow.png"] = glow_frame(32, 32, circle=True)
    # the timer's half disc: the right half, swept by rotating it
    cv = Canvas(32, 32)
    cv.paint(cv.mul(cv.m_circle(16, 16, 16), cv.m_rect(16, 0, 32, 32)), WHITE)
    out["circle_half.png"] = cv.image()
    cv = Canvas(32, 32)
    cv.paint(cv.sub(cv.m_circle(16, 16, 15.5), cv.m_circle(16, 16, 12.5)), WHITE)
    out["circle_ring.png"] = cv.image()
    return out


def cannon_frames():
    out = {}
    # 32 x 56 with only the upper half opaque: rotating it about its centre swings a barrel
    cv = Canvas(32, 56)
    cv.paint(cv.m_rect(0, 0, 32, 28.5, 5.0), WHITE)
    cv.paint(cv.m_rect(0, 14, 32, 28.5), WHITE)
    out["square_half.png"] = cv.image()
    cv = Canvas(48, 24)
    m = cv.blur(cv.m_ellipse(24, 12, 19, 8), 2.2)
    cv.paint(m, WHITE)
    out["oval_back.png"] = cv.image()
    return out


def star_frames():
    out = {}
    pts = star_points(10, 10.6, 9.6, 4.3)
    cv = Canvas(20, 20)
    body = cv.m_poly(pts)
    cv.paint(cv.blur(body, 0.25), WHITE)
    out["star.png"] = cv.image()

    cv = Canvas(20, 20)
    body = cv.blur(cv.m_poly(pts), 0.2)
    cv.paint(body, cv.linear(rgb("ffe34d"), rgb("ffb000"), 10, 1, 10, 19))
    # a faceted look: the right half a shade darker, plus a small highlight
    right = cv.mul(body, cv.m_poly([(10, 0), (20, 0), (20, 20), (10, 20)]))
    cv.paint(cv.mul(right, cv.m_poly([(10, 10.6), (20, -2), (20, 22)])), rgb("ff9d00"), 0.45)
    cv.paint(cv.blur(cv.m_circle(7.6, 7.4, 1.3), 0.5), rgb("fff7c9"), 0.8)
    out["star_color.png"] = cv.image()

    cv = Canvas(20, 20)
    cv.paint(body, rgb("8a8a8a"))
    out["star_grey.png"] = cv.image()
    return out


def ui_frames():
    out = {}
    # arrow pointing right; the upgrade buttons turn it -90 degrees so it points up
    cv = Canvas(24, 24)
    cv.paint(convex_mask(cv, [(3, 3), (21, 12), (3, 21), (3, 3)][:3], 1.5), WHITE)
    out["arrow.png"] = cv.image()

    cv = Canvas(44, 8)
    cv.paint(cv.m_rect(0, 0, 44, 8, 4), WHITE)
    out["step_rect.png"] = cv.image()

    cv = Canvas(72, 14)
    cv.paint(cv.m_rect(0, 0, 72, 14, 7), WHITE)
    out["long_rounded_button.png"] = cv.image()

    cv = Canvas(32, 32)
    cv.paint(cv.m_circle(16, 16, 15.5), rgb("16c172"))
    cv.paint(cv.m_line([(8.5, 16.5), (13.8, 21.8), (23.5, 11)], 3.6), WHITE)
    out["check.png"] = cv.image()

    cv = Canvas(32, 16)
    cv.paint(cv.m_rect(0, 0, 32, 16, 8), rgb("ff2d55"))
    cv.paint(cv.m_text("NEW", 16, 8.2, 9, font="bold", max_w=25), WHITE)
    out["new.png"] = cv.image()

    # the same badge without its word: the game writes the word of the player's language on it
    cv = Canvas(32, 16)
    cv.paint(cv.m_rect(0, 0, 32, 16, 8), rgb("ff2d55"))
    out["badge.png"] = cv.image()

    cv = Canvas(20, 20)
    cv.paint(cv.m_circle(10, 10, 9.6), rgb("ff8a00"))
    cv.paint(cv.m_circle(10, 5.6, 1.7), WHITE)
    cv.paint(cv.m_rect(8.5, 8.3, 11.5, 15.8, 1.2), WHITE)
    out["info.png"] = cv.image()
    return out


def hand_frame():
    """A pointing hand, index finger up; the fingertip is near the top of the frame."""
    cv = Canvas(60, 80)
    fingers = [
        cv.m_rect(21, 3, 33.5, 50, 6.2),      # index, pointing up
        cv.m_rect(32.5, 30, 43.5, 52, 5.5),   # middle, folded
        cv.m_rect(42.5, 34, 52.5, 54, 5),     # ring, folded
        cv.m_rect(51, 39, 59, 56, 4),         # little finger, folded
    ]
    palm = cv.m_rect(20, 42, 58.5, 77, 11)
    thumb = cv.m_line([(27, 64), (15, 52), (11, 44)], 10.5)
    hand = cv.union(palm, thumb, *fingers)
    cv.paint(cv.blur(hand, 1.6), BLACK, 0.55)
    cv.paint(hand, rgb("f5f5f5"))
    crease = rgb("a8a8a8")
    for x, y0, y1 in ((33, 36, 50), (43, 39, 52), (51.7, 42, 54)):
        cv.paint(cv.m_line([(x, y0), (x, y1)], 1.1), crease)
    cv.paint(cv.m_line([(21.5, 50), (27.5, 60)], 1.1), crease)
    cv.paint(cv.m_rect(23.5, 5.5, 31, 13, 3.2), rgb("dcdcdc"))   # nail
    return cv.image()


def decoration_frames():
    out = {}
    # snowflakes: six-armed, one plain, one with branches
    for i, branches in ((1, False), (2, True)):
        cv = Canvas(24, 24)
        ms = []
        for k in range(6):
            t = math.radians(k * 60 - 90)
            ex, ey = 12 + 10.5 * math.cos(t), 12 + 10.5 * math.sin(t)
            ms.append(cv.m_line([(12, 12), (ex, ey)], 1.6))
            if branches:
                for s in (-1, 1):
                    bx, by = 12 + 6 * math.cos(t), 12 + 6 * math.sin(t)
                    tt = t + s * math.radians(45)
                    ms.append(cv.m_line([(bx, by), (bx + 3.6 * math.cos(tt), by + 3.6 * math.sin(tt))], 1.3))
        if not branches:
            ms.append(cv.m_circle(12, 12, 3.2))
        cv.paint(cv.union(*ms), WHITE)
        out[f"snow{i}.png"] = cv.image()

    # leaves: an almond leaf and a maple-ish three-lobed leaf
    cv = Canvas(24, 24)
    pts = []
    for k in range(61):
        t = k / 60 * math.pi
        pts.append((12 + 6.5 * math.sin(t), 2 + 18 * (1 - math.cos(t)) / 2))
    pts += [(24 - x, y) for x, y in reversed(pts)]
    leaf = cv.m_poly(pts)
    cv.paint(leaf, WHITE)
    cv.erase(cv.m_line([(12, 5), (12, 19)], 0.9))
    cv.paint(cv.m_line([(12, 19), (12, 23)], 1.3), WHITE)
    out["leaf1.png"] = cv.image()

    cv = Canvas(24, 24)
    lobes = [cv.m_ellipse(12, 8, 4.6, 7), cv.m_ellipse(6.5, 13, 5.5, 4), cv.m_ellipse(17.5, 13, 5.5, 4),
             cv.m_poly([(12, 3), (20, 14), (12, 19), (4, 14)])]
    cv.paint(cv.union(*lobes), WHITE)
    for a, b in (((12, 18), (12, 5)), ((12, 15), (6, 12)), ((12, 15), (18, 12))):
        cv.erase(cv.m_line([a, b], 0.8))
    cv.paint(cv.m_line([(12, 17), (12, 23)], 1.3), WHITE)
    out["leaf2.png"] = cv.image()

    cv = Canvas(24, 24)
    cv.paint(cv.m_poly(heart_points(12, 12.8, 21)), WHITE)
    out["heart.png"] = cv.image()

    cv = Canvas(48, 48)
    petals = []
    for k in range(6):
        t = math.radians(k * 60)
        petals.append(cv.m_ellipse(24 + 12 * math.cos(t), 24 + 12 * math.sin(t), 9.5, 9.5))
    cv.paint(cv.union(*petals), WHITE)
    cv.erase(cv.m_circle(24, 24, 7.5))
    cv.paint(cv.m_circle(24, 24, 5.5), WHITE)
    out["flower.png"] = cv.image()

    # a light streak: shown 2 units across and 120 along, so it is all soft falloff
    cv = Canvas(40, 120, ss=2)
    xs, ys = cv.grid()
    across = np.exp(-((xs - 20) / 9.0) ** 2)
    along = np.clip(np.sin(np.clip(ys / 120, 0, 1) * math.pi), 0, 1) ** 0.7
    fade = np.clip(ys / 120, 0, 1) ** 0.6   # brighter head at the lower end
    cv.paint(across * along * (0.35 + 0.65 * fade), WHITE)
    out["diamond.png"] = cv.image()
    return out


import numpy as np  # noqa: E402  (used by the streak above)


FRAGMENTS = ["frag_square.png", "frag_circle.png", "frag_triangle.png", "frag_hexagon.png",
             "frag_star.png", "frag_heart.png", "frag_snow.png", "frag_leaf.png",
             "frag_spark.png", "frag_shard.png"]


def fragment_frames(deco):
    """Break fragments, 32 units, white; the game scales them to 3-6 units and tints them."""
    out = {}
    def one(fn):
        cv = Canvas(32, 32)
        fn(cv)
        return cv.image()
    out["frag_square.png"] = one(lambda cv: cv.paint(convex_mask(cv, square_pts(3, 3, 26, 26), 3), WHITE))
    out["frag_circle.png"] = one(lambda cv: cv.paint(cv.m_circle(16, 16, 14), WHITE))
    out["frag_triangle.png"] = one(lambda cv: cv.paint(convex_mask(cv, [(16, 2), (30, 28), (2, 28)], 2.5), WHITE))
    out["frag_hexagon.png"] = one(lambda cv: cv.paint(convex_mask(cv, hexagon_pts(0, 3), 2.5), WHITE))
    out["frag_star.png"] = one(lambda cv: cv.paint(cv.m_poly(star_points(16, 17, 15.5, 6.8)), WHITE))
    out["frag_heart.png"] = one(lambda cv: cv.paint(cv.m_poly(heart_points(16, 17, 30)), WHITE))
    out["frag_snow.png"] = _scaled(deco["snow2.png"], 32)
    out["frag_leaf.png"] = _scaled(deco["leaf1.png"], 32)

    def spark(cv):
        cv.paint(cv.m_poly(star_points(16, 16, 15.5, 3.2, n=4)), WHITE)
        cv.paint(cv.blur(cv.m_circle(16, 16, 5), 2), WHITE)
    out["frag_spark.png"] = one(spark)
    out["frag_shard.png"] = one(lambda cv: cv.paint(cv.m_poly([(5, 9), (26, 3), (29, 20), (12, 29)]), WHITE))
    return out


def _scaled(img, units):
    from PIL import Image
    px = round(units * 6)
    return img.resize((px, px), Image.LANCZOS)


def power_frames():
    out = {}
    # 1: big ball (a large ball leaving two small ones behind)
    cv = Canvas(24, 24)
    cv.paint(cv.m_circle(14, 12, 7.5), WHITE)
    cv.paint(cv.m_circle(4.5, 7.5, 2.2), WHITE, 0.85)
    cv.paint(cv.m_circle(4.5, 16.5, 2.2), WHITE, 0.85)
    out["power1.png"] = cv.image()
    # 2: rapid fire, three stacked chevrons
    cv = Canvas(24, 24)
    ms = [cv.m_line([(5, y + 6), (12, y), (19, y + 6)], 2.6) for y in (3.5, 9.5, 15.5)]
    cv.paint(cv.union(*ms), WHITE)
    out["power2.png"] = cv.image()
    # 3: frozen time, a stopwatch
    cv = Canvas(24, 24)
    cv.paint(cv.sub(cv.m_circle(12, 13.5, 8.5), cv.m_circle(12, 13.5, 6.2)), WHITE)
    cv.paint(cv.m_rect(10, 2, 14, 4.5, 1), WHITE)
    cv.paint(cv.m_rect(11, 4, 13, 6), WHITE)
    cv.paint(cv.m_line([(12, 13.5), (12, 9)], 1.8), WHITE)
    cv.paint(cv.m_line([(12, 13.5), (15, 15.5)], 1.8), WHITE)
    out["power3.png"] = cv.image()
    return out


def cherry_frame():
    cv = Canvas(32, 32)
    stem = rgb("3fae49")
    cv.paint(cv.m_line([(10, 21), (15, 9), (19, 4)], 1.6), stem)
    cv.paint(cv.m_line([(23, 22), (20, 10), (19, 4)], 1.6), stem)
    leaf = cv.m_poly([(19, 4.5), (24, 1.5), (29, 3), (25, 6.5)])
    cv.paint(leaf, rgb("5cd65c"))
    for cx, cy in ((10, 23), (22.5, 24)):
        body = cv.m_circle(cx, cy, 7)
        cv.paint(body, cv.radial(rgb("ff5a6e"), rgb("c3001e"), cx - 2.5, cy - 2.5, 9))
        cv.paint(cv.blur(cv.m_circle(cx - 2.6, cy - 2.6, 1.6), 0.5), WHITE, 0.85)
    return cv.image()


def all_core():
    out = {}
    for k in KINDS:
        out.update(polygon_frames(k))
    out.update(circle_frames())
    out.update(cannon_frames())
    out.update(star_frames())
    out.update(ui_frames())
    return out


def all_effects():
    deco = decoration_frames()
    out = dict(deco)
    out.update(fragment_frames(deco))
    out.update(power_frames())
    out["cherry.png"] = cherry_frame()
    out["hand.png"] = hand_frame()
    return out
