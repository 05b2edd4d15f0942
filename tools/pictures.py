"""Stand-alone pictures: buttons, panels, banners, language pictures, the launch picture."""
import math

import numpy as np

from artlib import Canvas, WHITE, BLACK, rgb, mix, convex_mask, star_points, heart_points, letter_masks

# the game's accent colours, also the classic block ramp of the launch picture
RAMP = ["ff2e63", "ff8a1a", "ffd300", "2ee86b", "00c2ff", "8a4dff"]
CYAN = "00d8ff"
GOLD = "ffd300"


def _img(w, h, fn, density=6.0, **kw):
    cv = Canvas(w, h, density=density, **kw)
    fn(cv)
    return cv.image()


# --- glyphs ------------------------------------------------------------------------------

def gear(cv, cx, cy, r, col=WHITE, teeth=8):
    pts = []
    n = teeth * 4
    for i in range(n):
        t = 2 * math.pi * i / n
        rr = r if (i % 4) in (1, 2) else r * 0.78
        pts.append((cx + rr * math.cos(t), cy + rr * math.sin(t)))
    m = cv.m_poly(pts)
    cv.paint(cv.sub(m, cv.m_circle(cx, cy, r * 0.33)), col)


def speaker(cv, cx, cy, s, col=WHITE):
    cv.paint(cv.m_rect(cx - s * 0.55, cy - s * 0.2, cx - s * 0.25, cy + s * 0.2, s * 0.05), col)
    cv.paint(cv.m_poly([(cx - s * 0.3, cy - s * 0.2), (cx + s * 0.05, cy - s * 0.5),
                        (cx + s * 0.05, cy + s * 0.5), (cx - s * 0.3, cy + s * 0.2)]), col)


def play_triangle(cv, cx, cy, s, col=WHITE):
    cv.paint(convex_mask(cv, [(cx - s * 0.4, cy - s * 0.5), (cx + s * 0.5, cy),
                              (cx - s * 0.4, cy + s * 0.5)], s * 0.08), col)


def tick(cv, cx, cy, s, width, col=WHITE):
    cv.paint(cv.m_line([(cx - s * 0.45, cy + s * 0.02), (cx - s * 0.12, cy + s * 0.35),
                        (cx + s * 0.48, cy - s * 0.32)], width), col)


def cross(cv, cx, cy, s, width, col=WHITE):
    cv.paint(cv.union(cv.m_line([(cx - s, cy - s), (cx + s, cy + s)], width),
                      cv.m_line([(cx - s, cy + s), (cx + s, cy - s)], width)), col)


def star(cv, cx, cy, r, col=None):
    m = cv.m_poly(star_points(cx, cy, r, r * 0.45))
    if col is None:
        cv.paint(m, cv.linear(rgb("ffe34d"), rgb("ffae00"), cx, cy - r, cx, cy + r))
    else:
        cv.paint(m, col)


def shadowed_text(cv, text, cx, cy, size, col, max_w=None, font="bold", shadow=0.35, dy=0.9):
    if shadow:
        cv.paint(cv.blur(cv.m_text(text, cx, cy + dy, size, font=font, max_w=max_w), 0.5), BLACK, shadow)
    cv.paint(cv.m_text(text, cx, cy, size, font=font, max_w=max_w), col)


# --- home screen buttons (white glyphs, tinted by the game) -----------------------------

def b_setting(cv):
    gear(cv, 25, 25, 21)


def b_sound(on):
    def draw(cv):
        speaker(cv, 20, 22, 30)
        if on:
            for r in (7, 12.5):
                cv.paint(cv.m_arc(21, 22, r, -45, 45, 2.8), WHITE)
        else:
            cross(cv, 32, 22, 5, 2.8)
    return draw


def b_vibe(on):
    def draw(cv):
        body = cv.sub(cv.m_rect(15, 7, 29, 37, 3), cv.m_rect(17.5, 10, 26.5, 32, 1))
        cv.paint(body, WHITE)
        cv.paint(cv.m_circle(22, 34.5, 1.1), WHITE)
        if on:
            for s in (-1, 1):
                x = 22 + s * 11
                cv.paint(cv.m_line([(x, 13), (x + s * 2.5, 17), (x, 21), (x + s * 2.5, 25), (x, 29)], 2.2), WHITE)
        else:
            cv.erase(cv.m_line([(8, 38), (36, 6)], 6))
            cv.paint(cv.m_line([(9, 37), (35, 7)], 2.6), WHITE)
    return draw


def b_leader(cv):
    # trophy
    cup = cv.m_poly([(13, 8), (31, 8), (30.5, 17), (27, 23), (22, 25.5), (17, 23), (13.5, 17)])
    cv.paint(cup, WHITE)
    cv.paint(cv.m_arc(13, 13.5, 5, 90, 270, 2.4), WHITE)
    cv.paint(cv.m_arc(31, 13.5, 5, -90, 90, 2.4), WHITE)
    cv.paint(cv.m_rect(20, 24, 24, 31), WHITE)
    cv.paint(cv.m_rect(14, 31, 30, 36, 1.5), WHITE)


def b_setting2(cv):
    # two bars lying down: the home screen turns it 90 degrees into a pause sign
    cv.paint(cv.m_rect(7, 12, 37, 19, 2.5), WHITE)
    cv.paint(cv.m_rect(7, 25, 37, 32, 2.5), WHITE)


def b_reset(cv):
    cv.paint(cv.m_arc(22, 22, 13, -60, 230, 4.2), WHITE)
    t = math.radians(-60)
    ex, ey = 22 + 13 * math.cos(t), 22 + 13 * math.sin(t)
    cv.paint(convex_mask(cv, [(ex - 7.5, ey - 6.5), (ex + 5.5, ey - 3.5), (ex - 1.5, ey + 7.5)], 0.8), WHITE)


def b_close(cv):
    cv.paint(cv.m_circle(20, 20, 19), rgb("2a2a2a"))
    cv.paint(cv.sub(cv.m_circle(20, 20, 19), cv.m_circle(20, 20, 17)), rgb("e6e6e6"))
    cross(cv, 20, 20, 7, 3.6)


def b_gift(cv):
    red, red_d, gold = rgb("ff3b5c"), rgb("c81e3f"), rgb("ffd23f")
    cv.paint(cv.m_rect(14, 36, 66, 74, 4), red)
    cv.paint(cv.m_rect(14, 36, 66, 42), red_d, 0.6)
    cv.paint(cv.m_rect(10, 24, 70, 38, 4), red)
    cv.paint(cv.m_rect(35, 24, 45, 74), gold)
    for s in (-1, 1):
        bow = cv.sub(cv.m_ellipse(40 + s * 11, 16, 10, 7), cv.m_ellipse(40 + s * 11, 16.5, 5, 3))
        cv.paint(bow, gold)
    cv.paint(cv.m_circle(40, 20, 4.5), gold)


def menu_disc(cv, c0, c1, glyph):
    cv.paint(cv.blur(cv.m_circle(36, 38, 33), 1.5), BLACK, 0.35)
    cv.paint(cv.m_circle(36, 36, 33), cv.linear(rgb(c0), rgb(c1), 36, 3, 36, 69))
    cv.paint(cv.sub(cv.m_circle(36, 36, 33), cv.m_circle(36, 36, 30.5)), WHITE, 0.25)
    glyph(cv)


def b_upgrade(cv):
    def glyph(cv):
        for y in (22, 36):
            cv.paint(cv.m_line([(22, y + 12), (36, y), (50, y + 12)], 6.5), WHITE)
    menu_disc(cv, "ff5a3c", "e8193f", glyph)


def b_theme(cv):
    def glyph(cv):
        pal = cv.sub(cv.m_ellipse(36, 37, 19, 16), cv.m_circle(43, 45, 4.2))
        cv.paint(pal, WHITE)
        for (x, y), c in zip(((27, 31), (35, 26), (44, 30), (28, 41)), ("ff2e63", "ffd300", "00c2ff", "2ee86b")):
            cv.paint(cv.m_circle(x, y, 3.4), rgb(c))
    menu_disc(cv, "b05cff", "7a2ff0", glyph)


def b_challenge(cv):
    def glyph(cv):
        cv.paint(cv.m_rect(24, 17, 28, 56, 2), WHITE)
        flag = cv.m_poly([(27, 18), (50, 22), (44, 29.5), (50, 37), (27, 35)])
        cv.paint(flag, WHITE)
    menu_disc(cv, "13d6b0", "0b9bd6", glyph)


def b_best(cv):
    crown = cv.m_poly([(14, 24), (10, 8), (21, 16), (30, 4), (39, 16), (50, 8), (46, 24)])
    cv.paint(crown, WHITE)
    cv.paint(cv.m_rect(14, 25, 46, 29, 1.5), WHITE)
    for x, y in ((10, 8), (30, 4), (50, 8)):
        cv.paint(cv.m_circle(x, y, 2.4), WHITE)


def b_multi2(cv):
    cv.paint(cv.m_rect(1, 2, 59, 28, 13), cv.linear(rgb("ffdf3b"), rgb("ff9d00"), 30, 2, 30, 28))
    play_triangle(cv, 13, 15, 11, rgb("7a3b00"))
    cv.paint(cv.m_text("x2", 40, 15, 16, font="bold"), rgb("5a2a00"))


def b_revive(cv):
    cv.paint(cv.m_circle(45, 45, 44), rgb("101010"), 0.85)
    cv.paint(cv.sub(cv.m_circle(45, 45, 44), cv.m_circle(45, 45, 38)), cv.linear(rgb("2ee86b"), rgb("00b3a4"), 45, 0, 45, 90))
    # a video badge at the lower rim says what the second chance costs
    cv.paint(cv.m_rect(32, 70, 58, 86, 5), rgb("2ee86b"))
    play_triangle(cv, 45.5, 78, 9, rgb("101010"))


def colour_word(cv, text, cx, cy, size, max_w, shadow=True, tracking=0.04, font="bold"):
    for i, m in enumerate(letter_masks(cv, text, cx, cy, size, font=font, max_w=max_w, tracking=size * tracking)):
        if shadow:
            cv.paint(cv.blur(m, size * 0.025), BLACK, 0.55)
    for i, m in enumerate(letter_masks(cv, text, cx, cy - size * 0.05, size, font=font, max_w=max_w,
                                       tracking=size * tracking)):
        cv.paint(m, rgb(RAMP[i % len(RAMP)]))


def title(cv):
    # the home screen rests its row of balls 8 units below this picture's centre, so the
    # lettering keeps to the upper 28 units and the balls sit under the name; the gift
    # button stands 58 units right of the centre, so the name stays within +-56
    colour_word(cv, "VARNELLO", 75, 14, 30, 112, tracking=0.03, font="condensed")


def help_half_circle(cv):
    # the hand's finger traces this arch while it teaches the drag
    cv.paint(cv.sub(cv.m_ellipse(30.5, 33, 29.5, 30), cv.m_ellipse(30.5, 33, 22, 22.5)), WHITE)
    cv.erase(cv.m_rect(0, 33, 64, 36))


def popup_back(cv):
    cv.paint(cv.m_rect(0, 0, 130, 180, 10), WHITE)


def b_rectangle_rounded(cv):
    cv.paint(cv.m_rect(0, 0, 100, 36, 11), WHITE)


def b_try(cv):
    cv.paint(cv.m_rect(0.5, 0.5, 31.5, 31.5, 6), cv.linear(rgb("b05cff"), rgb("7a2ff0"), 16, 0, 16, 32))
    play_triangle(cv, 16.8, 11.5, 11)


def b_unlocknow(cv):
    cv.paint(cv.m_rect(0.5, 0.5, 63.5, 31.5, 7), cv.linear(rgb("2ee86b"), rgb("10b35a"), 32, 0, 32, 32))
    # an open padlock with a star: bought with stars
    cv.paint(cv.m_rect(20, 8.5, 31, 18, 1.6), WHITE)
    cv.paint(cv.m_arc(25.5, 8.5, 3.8, 180, 330, 1.8), WHITE)
    star(cv, 40, 12, 6)


def b_videostar(with_amount):
    def draw(cv):
        cv.paint(cv.m_rect(0.5, 0.5, 79.5, 39.5, 10), cv.linear(rgb("ff4fa0"), rgb("d21f74"), 40, 0, 40, 40))
        cv.paint(cv.m_rect(6, 10, 24, 30, 4), WHITE)
        play_triangle(cv, 15.6, 20, 9, rgb("d21f74"))
        if with_amount:
            cv.paint(cv.m_text("20", 27.5, 20.5, 15, font="bold", anchor="lm"), WHITE)
        # the game writes other amounts from 26 units in; the star sits right of them
        star(cv, 66, 20, 8)
    return draw


def banner(text, w, h, size, font="bold"):
    def draw(cv):
        cv.paint(cv.m_text(text, w / 2, h / 2, size, font=font, max_w=w - 4, max_h=h - 2), WHITE)
    return draw


POWER_TITLES = [("BIG BALLS", "ec4051"), ("RAPID FIRE", "d5c900"), ("FREEZE", "32a2f2")]


def txt_power(i):
    text, col = POWER_TITLES[i]

    def draw(cv):
        outline = cv.m_text(text, 70, 15, 22, font="bold", max_w=132, max_h=26, stroke=1.6)
        cv.paint(cv.blur(outline, 1.2), BLACK, 0.6)
        cv.paint(outline, mix(rgb(col), BLACK, 0.6))
        fill = cv.m_text(text, 70, 15, 22, font="bold", max_w=132, max_h=26, fit_stroke=1.6)
        cv.paint(fill, cv.linear(mix(rgb(col), WHITE, 0.35), rgb(col), 70, 6, 70, 24))
    return draw


def txt_gotreward(cv):
    gold, dark = rgb("ffd300"), rgb("c99a00")
    for s in (-1, 1):
        x0 = 50 + s * 50
        tail = [(x0, 6), (x0 - s * 14, 6), (x0 - s * 14, 24), (x0, 24), (x0 - s * 5, 15)]
        cv.paint(cv.m_poly(tail), dark)
    cv.paint(cv.m_rect(9, 0, 91, 20, 2), gold)
    for s in (-1, 1):
        cv.paint(cv.m_poly([(50 + s * 41, 20), (50 + s * 36, 20), (50 + s * 36, 24)]), rgb("8a6a00"))


# --- the upgrade picture, one per language ----------------------------------------------

UPGRADE_NAMES = {
    "en": ("BALLS", "SPEED", "POWER"),
    "zh_s": ("球数", "速度", "力量"),
    "zh_t": ("球數", "速度", "力量"),
    "fr": ("BALLES", "VITESSE", "PUISSANCE"),
    "it": ("PALLE", "VELOCITÀ", "POTENZA"),
    "de": ("BÄLLE", "TEMPO", "KRAFT"),
    "es": ("BOLAS", "VELOCIDAD", "POTENCIA"),
    "ru": ("МЯЧИ", "СКОРОСТЬ", "СИЛА"),
    "jp": ("ボール", "スピード", "パワー"),
    "pt": ("BOLAS", "VELOCIDADE", "FORÇA"),
}


def upgrade_icon(cv, kind, cx, cy):
    if kind == 0:
        for x, y, c in ((cx - 5, cy + 2.5, "00c2ff"), (cx + 5, cy + 2.5, "2ee86b"), (cx, cy - 5, "ffd300")):
            cv.paint(cv.m_circle(x, y, 4.6), rgb(c))
    elif kind == 1:
        bolt = [(cx + 2, cy - 9), (cx - 6, cy + 1.5), (cx - 0.5, cy + 1.5), (cx - 3, cy + 9),
                (cx + 6, cy - 2), (cx + 0.5, cy - 2)]
        cv.paint(cv.m_poly(bolt), rgb("ffd300"))
    else:
        cv.paint(cv.m_poly(star_points(cx, cy, 9.5, 5, n=8, rot=-90)), rgb("ff4f4f"))
        cv.paint(cv.m_circle(cx, cy, 3.2), rgb("ffd0c0"))


def background_upgrade(lang):
    names = UPGRADE_NAMES[lang]
    cjk = lang in ("zh_s", "zh_t", "jp")

    def draw(cv):
        # one size for the three captions: the size at which the longest one fits
        font = "cjk" if cjk else "condensed"
        size = min(cv.fitted_size(n, 8 if not cjk else 8.5, font, 36) for n in names)
        cv.paint(cv.m_rect(0, 0, 150, 130, 9), rgb("262626"))
        cv.paint(cv.sub(cv.m_rect(0, 0, 150, 130, 9), cv.m_rect(1, 1, 149, 129, 8)), rgb("3a3a3a"))
        # the balance sits in the band at the top; the three columns hold the upgrades,
        # whose level numbers the game prints 80 units down and whose buttons fill the foot
        for i, x in enumerate((33, 75, 117)):
            cv.paint(cv.m_rect(x - 19.5, 40, x + 19.5, 126, 6), rgb("1c1c1c"))
            upgrade_icon(cv, i, x, 52)
            cv.paint(cv.m_text(names[i], x, 67.5, size, font=font, max_w=36), rgb("cfcfcf"))
            cv.paint(cv.m_rect(x - 12, 73.5, x + 12, 74.2), WHITE, 0.12)
    return draw


# --- rating prompt -----------------------------------------------------------------------

def alert_view_top(cv):
    """130 x 150 at (cx, cy + 30): it reaches down to cy - 45, so the two answer buttons
    at cy - 30 sit inside it; the texts' boxes span cy - 25 ... cy + 70."""
    body = cv.m_rect(0, 0, 130, 150, 10)
    cv.paint(body, rgb("f7f7f7"))
    cv.paint(cv.mul(body, cv.m_rect(0, 0, 130, 6)), rgb(CYAN))
    # three stars above the question: it asks for a rating
    for x, y, r in ((45, 22, 7), (65, 19, 9), (85, 22, 7)):
        star(cv, x, y, r)


def alert_button(c0, c1, glyph):
    def draw(cv):
        cv.paint(cv.m_rect(0.5, 0.5, 55.5, 23.5, 7), cv.linear(rgb(c0), rgb(c1), 28, 0, 28, 24))
        glyph(cv)
    return draw


def _thumb(cv, up):
    s = 1 if up else -1
    cy = 12
    pts = [(22, cy + s * 1), (27, cy - s * 8), (30, cy - s * 7), (29.5, cy - s * 2), (35, cy - s * 2),
           (35, cy + s * 7), (22, cy + s * 7)]
    cv.paint(cv.m_poly(pts), WHITE)
    cv.paint(cv.m_rect(17.5, cy - 0.5 if up else cy - 7.5, 21, cy + 7.5 if up else cy + 0.5), WHITE)


def _clock(cv):
    cv.paint(cv.sub(cv.m_circle(28, 12, 7.5), cv.m_circle(28, 12, 5.6)), WHITE)
    cv.paint(cv.m_line([(28, 12), (28, 8)], 1.6), WHITE)
    cv.paint(cv.m_line([(28, 12), (31, 13.5)], 1.6), WHITE)


# --- daily rewards -----------------------------------------------------------------------

def daily_icon(i):
    c0, c1 = {1: ("3d8bff", "1f5fd6"), 2: ("a05cff", "6a2be0"), 3: ("ffb020", "f06a00")}[i]

    def draw(cv):
        cv.paint(cv.m_rect(1, 1, 71, 71, 9), cv.linear(rgb(c0), rgb(c1), 36, 0, 36, 72))
        cv.paint(cv.m_rect(1, 1, 71, 18, 9), BLACK, 0.25)
        cv.paint(cv.m_rect(1, 9, 71, 18), BLACK, 0.25)
        cv.paint(cv.m_rect(1, 53, 71, 71, 9), BLACK, 0.2)
        cv.paint(cv.m_rect(1, 53, 71, 62), BLACK, 0.2)
        if i == 1:
            star(cv, 36, 35.5, 13)
        elif i == 2:
            star(cv, 25, 39, 9)
            star(cv, 47, 39, 9)
            star(cv, 36, 31, 11)
        else:
            chest = rgb("8b4a1a")
            cv.paint(cv.m_rect(19, 30, 53, 50, 2), chest)
            cv.paint(cv.m_rect(19, 22, 53, 32, 5), rgb("a65a22"))
            cv.paint(cv.m_rect(19, 31, 53, 33.5), rgb("ffd23f"))
            cv.paint(cv.m_rect(33, 28, 39, 38, 1), rgb("ffd23f"))
            star(cv, 36, 21, 7)
        cv.paint(cv.sub(cv.m_rect(1, 1, 71, 71, 9), cv.m_rect(2.5, 2.5, 69.5, 69.5, 8)), WHITE, 0.35)
    return draw


def daily_checkmark(cv):
    cv.paint(cv.m_circle(12, 12, 11.5), WHITE)
    cv.paint(cv.m_circle(12, 12, 10), rgb("16c172"))
    tick(cv, 12, 12.5, 13, 2.6)


# --- launch picture ----------------------------------------------------------------------

def launch(cv):
    W, H = cv.w, cv.h
    # black, like the bands a taller screen shows around this picture
    cv.paint(cv.m_rect(0, 0, W, H), rgb("000000"))
    # a few numbered block rows near the top, in the classic ramp
    cell = 20.8
    x0 = W / 2 - 3.5 * cell
    pattern = ["1101101", "0110111", "1011010", "0100110"]
    n = 0
    for r, row in enumerate(pattern):
        for c, v in enumerate(row):
            if v == "1":
                n += 1
                col = rgb(RAMP[(r + c) % 6])
                x, y = x0 + c * cell, 24 + r * cell
                cv.paint(cv.m_rect(x + 1, y + 1, x + cell - 1, y + cell - 1, 3), col)
                num = str((7 * (n * 37 % 11) + 3 * r) % 40 + 2)
                cv.paint(cv.m_text(num, x + cell / 2, y + cell / 2, 8, font="bold"),
                         BLACK if (r + c) % 6 == 2 else WHITE)
    colour_word(cv, "VARNELLO", W / 2, H * 0.53, 24, W - 24)
    # the cannon and its dotted aim, short of the name
    bx, by = W / 2, H - 34
    for k in range(9):
        t = k / 8
        cv.paint(cv.m_circle(bx + 14 * t, by - 16 - 62 * t, 1.1), rgb("ff7200"), 0.9)
    cv.paint(cv.m_circle(bx, by, 9), rgb("444444"))
    cv.paint(cv.m_circle(bx, by, 4), rgb("f4f4f4"))


# --- the whole set -----------------------------------------------------------------------

def all_pictures():
    """name -> (PIL image, density or None for the default 6)."""
    p = {}

    def add(name, w, h, fn, density=None, **kw):
        p[name] = (_img(w, h, fn, density or 6.0, **kw), density)

    add("background_solid.png", 200, 280, lambda cv: cv.paint(cv.m_rect(0, 0, 200, 280), WHITE), density=2, ss=1)
    add("alert_view_back.png", 4, 4, lambda cv: cv.paint(cv.m_rect(0, 0, 4, 4), BLACK), density=1, ss=1)
    add("b_setting.png", 50, 50, b_setting)
    add("b_soundon.png", 44, 44, b_sound(True))
    add("b_soundoff.png", 44, 44, b_sound(False))
    add("b_vibeon.png", 44, 44, b_vibe(True))
    add("b_vibeoff.png", 44, 44, b_vibe(False))
    add("b_leader.png", 44, 44, b_leader)
    add("b_setting2.png", 44, 44, b_setting2)
    add("b_reset.png", 44, 44, b_reset)
    add("b_close.png", 40, 40, b_close)
    add("b_gift.png", 80, 80, b_gift)
    add("b_upgrade.png", 72, 72, b_upgrade)
    add("b_theme.png", 72, 72, b_theme)
    add("b_challenge.png", 72, 72, b_challenge)
    add("b_best.png", 60, 30, b_best)
    add("b_multi2.png", 60, 30, b_multi2)
    add("b_revive.png", 90, 90, b_revive)
    add("title.png", 150, 50, title)
    add("help_half_circle.png", 64, 36, help_half_circle)
    add("popup_back.png", 130, 180, popup_back)
    add("b_rectangle_rounded.png", 100, 36, b_rectangle_rounded)
    add("b_try.png", 32, 32, b_try)
    add("b_unlocknow.png", 64, 32, b_unlocknow)
    add("b_videostar.png", 80, 40, b_videostar(True))
    add("b_videostar2.png", 80, 40, b_videostar(False))
    for i in range(3):
        add(f"txt_power{i + 1}.png", 140, 30, txt_power(i))
    add("txt_challenges.png", 110, 20, banner("CHALLENGES", 110, 20, 16))
    add("txt_customize.png", 110, 20, banner("CUSTOMIZE", 110, 20, 16))
    add("txt_upgrade.png", 110, 20, banner("UPGRADES", 110, 20, 16))
    add("txt_gotreward.png", 100, 24, txt_gotreward)
    for lang in UPGRADE_NAMES:
        add(f"background_upgrade_{lang}.png", 150, 130, background_upgrade(lang))
    add("alert_view_top.png", 130, 150, alert_view_top)
    add("alert_view_ok.png", 56, 24, alert_button("2ee86b", "10b35a", lambda cv: _thumb(cv, True)))
    add("alert_view_no.png", 56, 24, alert_button("9a9a9a", "6e6e6e", lambda cv: _thumb(cv, False)))
    add("alert_view_review.png", 56, 24, alert_button("ffc21a", "ff8a00", lambda cv: star(cv, 28, 12.5, 8.5, WHITE)))
    add("alert_view_later.png", 56, 24, alert_button("9a9a9a", "6e6e6e", _clock))
    for i in (1, 2, 3):
        add(f"daily_icon{i}.png", 72, 72, daily_icon(i))
    add("daily_checkmark.png", 24, 24, daily_checkmark)
    d = 2048 / 480
    p["launch-640x1136.png"] = (_img(640 / d, 1136 / d, launch, d, ss=2, px=(640, 1136)), round(d, 4))
    return p


# --- list cells (atlas frames of customize.plist) ---------------------------------------

def cell_frames():
    """Challenge tiles and customize cells, 64 units, shown at 0.7 (45 units)."""
    out = {}
    # the tile's dark rim; the coloured face (frame_back) lies on it
    cv = Canvas(64, 64)
    cv.paint(cv.blur(cv.m_rect(2, 4, 62, 64, 12), 1.2), BLACK, 0.5)
    cv.paint(cv.m_rect(1, 1, 63, 63, 12), rgb("2e2e2e"))
    cv.paint(cv.sub(cv.m_rect(1, 1, 63, 63, 12), cv.m_rect(3, 3, 61, 61, 10)), rgb("4a4a4a"))
    out["frame_hollow.png"] = cv.image()
    # white face, tinted by difficulty; a lighter top keeps the black number crisp
    cv = Canvas(64, 64)
    face = cv.m_rect(6, 6, 58, 58, 9)
    cv.paint(face, WHITE)
    cv.paint(cv.mul(face, cv.m_rect(0, 44, 64, 64)), rgb("c8c8c8"))
    out["frame_back.png"] = cv.image()
    cv = Canvas(64, 64)
    cv.paint(cv.m_rect(1, 1, 63, 63, 10), rgb("262626"))
    cv.paint(cv.sub(cv.m_rect(1, 1, 63, 63, 10), cv.m_rect(2.5, 2.5, 61.5, 61.5, 8.5)), rgb("3c3c3c"))
    out["frame_empty.png"] = cv.image()
    return out
