"""The eighteen ball skins and the plain special ball, 40 x 40 units each.

They are seen at 8 units in play and at 27 in the customize list, so every skin keeps
one bold idea (a colour split, a band, a face) that survives the small size.
"""
import math

import numpy as np

from artlib import Canvas, WHITE, BLACK, rgb, mix, star_points, heart_points

C, R = 20.0, 19.4


def _ball(paint_fn, shade=True):
    cv = Canvas(40, 40)
    disc = cv.m_circle(C, C, R)
    layer = Canvas(40, 40)
    paint_fn(layer)
    # clip the design to the disc
    a = cv.arr(disc)
    layer.buf *= a[..., None]
    cv.buf = layer.buf
    if shade:
        xs, ys = cv.grid()
        d = np.hypot(xs - (C - 6), ys - (C - 7)) / (R * 1.9)
        dark = np.clip(d - 0.25, 0, 1) ** 1.4 * 0.45 * a
        cv.paint(dark, BLACK)
        cv.paint(cv.blur(cv.m_ellipse(C - 6.5, C - 8, 4.5, 3), 1.6), WHITE, 0.55)
    # a thin dark rim keeps light skins apart from light blocks
    cv.paint(cv.sub(disc, cv.m_circle(C, C, R - 1.3)), BLACK, 0.3)
    return cv.image()


def _fill(col):
    return lambda cv: cv.paint(cv.m_rect(0, 0, 40, 40), rgb(col) if isinstance(col, str) else col)


def skin_classic(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("f4f4f4"))


def skin_red(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("ff3b4f"))


def skin_two_tone(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("1e90ff"))
    cv.paint(cv.m_poly([(40, 0), (40, 40), (0, 40)]), rgb("ffd23f"))


def skin_pool(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("fafafa"))
    cv.paint(cv.m_rect(0, 12, 40, 28), rgb("ff7a00"))
    cv.paint(cv.m_circle(C, C, 6.2), rgb("fafafa"))
    cv.paint(cv.m_text("7", C, C + 0.3, 9, font="bold"), rgb("222222"))


def skin_target(cv):
    cols = ["e8253a", "ffffff", "e8253a", "ffffff", "e8253a"]
    for i, c in enumerate(cols):
        cv.paint(cv.m_circle(C, C, 20 - i * 4.2), rgb(c))


def skin_gradient(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), cv.linear(rgb("7b2ff7"), rgb("ff4fa0"), 4, 4, 36, 36))


def skin_dots(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("19c26b"))
    for x, y, r in ((12, 11, 4), (27, 14, 3.2), (18, 25, 4.2), (31, 28, 3.5), (8, 25, 2.6), (22, 35, 2.8),
                    (24, 4, 2.4)):
        cv.paint(cv.m_circle(x, y, r), WHITE)


def skin_stars(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("1b2a6b"))
    for x, y, r in ((20, 19, 9), (8, 9, 3.5), (31, 9, 3), (10, 31, 3), (32, 30, 3.6)):
        cv.paint(cv.m_poly(star_points(x, y, r, r * 0.45)), rgb("ffd93b"))


def skin_smiley(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("ffcf1f"))
    cv.paint(cv.m_ellipse(14, 15, 2.6, 3.8), rgb("3a2a00"))
    cv.paint(cv.m_ellipse(26, 15, 2.6, 3.8), rgb("3a2a00"))
    cv.paint(cv.m_arc(C, 20, 10, 25, 155, 3.0), rgb("3a2a00"))


def skin_eight(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("1c1c1c"))
    cv.paint(cv.m_circle(C, C, 8.5), WHITE)
    cv.paint(cv.m_text("8", C, C + 0.3, 12, font="bold"), rgb("1c1c1c"))


def skin_beach(cv):
    cols = ["ff3b3b", "ffffff", "ffd000", "ffffff", "1e88ff", "ffffff"]
    for i, c in enumerate(cols):
        a0 = math.radians(i * 60 - 90)
        a1 = math.radians((i + 1) * 60 - 90)
        pts = [(C, C)] + [(C + 30 * math.cos(a0 + (a1 - a0) * k / 8), C + 30 * math.sin(a0 + (a1 - a0) * k / 8))
                          for k in range(9)]
        cv.paint(cv.m_poly(pts), rgb(c))
    cv.paint(cv.m_circle(C, C, 4), rgb("ffffff"))


def skin_tennis(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("c8f028"))
    cv.paint(cv.m_arc(-6, C, 17, -60, 60, 2.6), WHITE)
    cv.paint(cv.m_arc(46, C, 17, 120, 240, 2.6), WHITE)


def skin_basket(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("f07c1e"))
    line = rgb("3b1a00")
    cv.paint(cv.m_line([(0, C), (40, C)], 1.6), line)
    cv.paint(cv.m_line([(C, 0), (C, 40)], 1.6), line)
    cv.paint(cv.m_arc(-4, C, 16, -70, 70, 1.6), line)
    cv.paint(cv.m_arc(44, C, 16, 110, 250, 1.6), line)


def skin_soccer(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("fbfbfb"))
    dark = rgb("202020")

    def pent(cx, cy, r, rot):
        return [(cx + r * math.cos(math.radians(rot + k * 72)), cy + r * math.sin(math.radians(rot + k * 72)))
                for k in range(5)]
    cv.paint(cv.m_poly(pent(C, C, 6.5, -90)), dark)
    for k in range(5):
        t = math.radians(-90 + 36 + k * 72)
        px, py = C + 17 * math.cos(t), C + 17 * math.sin(t)
        cv.paint(cv.m_poly(pent(px, py, 6, math.degrees(t) + 180)), dark)
        cv.paint(cv.m_line([(C + 6.5 * math.cos(t), C + 6.5 * math.sin(t)),
                            (C + 11.5 * math.cos(t), C + 11.5 * math.sin(t))], 1.2), dark)


def skin_planet(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), cv.linear(rgb("1d6fe0"), rgb("0b3b8c"), 8, 6, 32, 36))
    land = rgb("34c76a")
    for pts in ([(8, 10), (17, 6), (22, 12), (16, 18), (9, 17)],
                [(22, 22), (32, 19), (36, 27), (28, 33), (22, 30)],
                [(4, 26), (10, 24), (13, 30), (8, 34)]):
        cv.paint(cv.blur(cv.m_poly(pts), 0.8), land)
    cv.paint(cv.blur(cv.m_ellipse(26, 9, 5, 1.6), 0.6), WHITE, 0.7)


def skin_cat(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("9a9aa8"))
    cv.paint(cv.m_poly([(5, 14), (7, 1), (16, 8)]), rgb("7c7c8a"))
    cv.paint(cv.m_poly([(35, 14), (33, 1), (24, 8)]), rgb("7c7c8a"))
    cv.paint(cv.m_ellipse(C, 27, 9, 7), rgb("e8e8ee"))
    for x in (13.5, 26.5):
        cv.paint(cv.m_ellipse(x, 18, 3.2, 3.8), rgb("b4ff3a"))
        cv.paint(cv.m_ellipse(x, 18, 1.1, 3.2), rgb("111111"))
    cv.paint(cv.m_poly([(17.5, 24), (22.5, 24), (20, 27)]), rgb("ff7aa0"))
    for s in (-1, 1):
        for dy in (-1.5, 1.5):
            cv.paint(cv.m_line([(C + s * 6, 27 + dy * 0.5), (C + s * 16, 26 + dy * 2)], 0.7), rgb("444444"))


def skin_melon(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("2e9e3e"))
    cv.paint(cv.m_circle(C, C, 16), rgb("d7f5c2"))
    cv.paint(cv.m_circle(C, C, 14.2), rgb("ff4058"))
    for k in range(7):
        t = math.radians(k * 51 + 10)
        rr = 8 if k % 2 else 5
        x, y = C + rr * math.cos(t), C + rr * math.sin(t)
        cv.paint(cv.m_ellipse(x, y, 1.0, 1.7), rgb("1a1a1a"))


def skin_rainbow(cv):
    cols = ["ff3b3b", "ff9f1a", "ffe11a", "3ed65a", "1ea7ff", "8a4dff"]
    for i, c in enumerate(cols):
        cv.paint(cv.m_rect(0, i * 40 / 6, 40, (i + 1) * 40 / 6 + 0.5), rgb(c))


def skin_heart(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("ff6fb1"))
    cv.paint(cv.m_poly(heart_points(C, C + 1, 25)), WHITE)


def skin_checker(cv):
    cv.paint(cv.m_rect(0, 0, 40, 40), rgb("111111"))
    for i in range(5):
        for j in range(5):
            if (i + j) % 2 == 0:
                cv.paint(cv.m_rect(i * 8, j * 8, i * 8 + 8, j * 8 + 8), rgb("00e5d0"))


SKINS = [skin_classic, skin_red, skin_two_tone, skin_pool, skin_target, skin_gradient,
         skin_dots, skin_stars, skin_smiley, skin_eight, skin_beach, skin_tennis,
         skin_basket, skin_soccer, skin_planet, skin_cat, skin_melon, skin_rainbow]

# spare designs kept for the next skins: skin_heart, skin_checker


def all_balls():
    out = {f"ball{i}.png": _ball(fn) for i, fn in enumerate(SKINS)}
    # the special ball is tinted by the game, so it stays plain white with a soft shade
    out["ball.png"] = _ball(skin_classic, shade=True)
    return out
