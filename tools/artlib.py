"""Small vector drawing kit for the game's pictures.

Everything is drawn in design units on a supersampled canvas and box-filtered down,
so edges come out soft and anti-aliased at any density. Colours are premultiplied
while compositing, which keeps translucent edges free of dark fringes.
"""
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT_DIRS = [
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/liberation2",
    "/usr/share/fonts/opentype/noto",
]

FONTS = {
    "bold": "DejaVuSans-Bold.ttf",
    "sans": "DejaVuSans.ttf",
    "condensed": "DejaVuSansCondensed-Bold.ttf",
    "light": "DejaVuSans-ExtraLight.ttf",
    "lib_bold": "LiberationSans-Bold.ttf",
    "cjk": "NotoSansCJK-Bold.ttc",
    "cjk_regular": "NotoSansCJK-Regular.ttc",
}


def font_path(key):
    name = FONTS[key]
    for d in FONT_DIRS:
        p = os.path.join(d, name)
        if os.path.exists(p):
            return p
    raise FileNotFoundError(f"font {name} not installed (run scripts/install-deps.sh)")


def rgb(hexstr):
    hexstr = hexstr.lstrip("#")
    return tuple(int(hexstr[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


WHITE = (1.0, 1.0, 1.0)
BLACK = (0.0, 0.0, 0.0)


class Canvas:
    """A picture of w x h design units at `density` pixels per unit.

    Coordinates are design units with the origin at the top-left corner, y downwards
    (the drawing convention of PIL; the game flips nothing, pictures are pictures).
    """

    def __init__(self, w, h, density=6.0, ss=None, px=None):
        if px is None:
            px = (round(w * density), round(h * density))
        if ss is None:
            # 16 coverage levels for small art; big panels get 9, which is plenty there
            ss = 4 if max(px) <= 600 else 3
        self.w, self.h = w, h
        self.pw, self.ph = px
        self.ss = ss
        self.W, self.H = self.pw * ss, self.ph * ss
        self.kx = self.W / w
        self.ky = self.H / h
        self.buf = np.zeros((self.H, self.W, 4), np.float32)  # premultiplied RGBA

    # --- coordinates -------------------------------------------------------------------
    def P(self, x, y):
        return (x * self.kx, y * self.ky)

    def S(self, v):
        return v * self.kx

    # --- masks -------------------------------------------------------------------------
    def new_mask(self):
        m = Image.new("L", (self.W, self.H), 0)
        return m, ImageDraw.Draw(m)

    @staticmethod
    def arr(mask):
        return np.asarray(mask, np.float32) / 255.0

    # --- compositing -------------------------------------------------------------------
    def paint(self, alpha, color, opacity=1.0):
        """Composite `color` (rgb tuple or HxWx3 array) through the coverage `alpha`."""
        if isinstance(alpha, Image.Image):
            alpha = self.arr(alpha)
        a = np.clip(alpha * opacity, 0.0, 1.0)[..., None]
        col = np.asarray(color, np.float32)
        if col.ndim == 1:
            col = col[None, None, :]
        src = np.concatenate([col * a, a], axis=2)
        self.buf = src + self.buf * (1.0 - a)

    def erase(self, alpha):
        if isinstance(alpha, Image.Image):
            alpha = self.arr(alpha)
        self.buf *= (1.0 - np.clip(alpha, 0, 1))[..., None]

    # --- shape masks -------------------------------------------------------------------
    def m_circle(self, cx, cy, r):
        m, d = self.new_mask()
        x, y = self.P(cx, cy)
        rr = self.S(r)
        d.ellipse([x - rr, y - rr, x + rr, y + rr], fill=255)
        return m

    def m_ellipse(self, cx, cy, rx, ry):
        m, d = self.new_mask()
        x, y = self.P(cx, cy)
        d.ellipse([x - rx * self.kx, y - ry * self.ky, x + rx * self.kx, y + ry * self.ky], fill=255)
        return m

    def m_rect(self, x0, y0, x1, y1, r=0.0):
        m, d = self.new_mask()
        a, b = self.P(x0, y0)
        c, e = self.P(x1, y1)
        if r > 0:
            d.rounded_rectangle([a, b, c - 1, e - 1], radius=self.S(r), fill=255)
        else:
            d.rectangle([a, b, c - 1, e - 1], fill=255)
        return m

    def m_poly(self, pts):
        m, d = self.new_mask()
        d.polygon([self.P(x, y) for x, y in pts], fill=255)
        return m

    def m_line(self, pts, width, round_caps=True):
        m, d = self.new_mask()
        sp = [self.P(x, y) for x, y in pts]
        wv = max(1, int(round(self.S(width))))
        d.line(sp, fill=255, width=wv, joint="curve")
        if round_caps:
            r = wv / 2
            for x, y in (sp[0], sp[-1]):
                d.ellipse([x - r, y - r, x + r, y + r], fill=255)
        return m

    def m_arc(self, cx, cy, r, start, end, width):
        """Arc of a circle with round caps; angles in degrees, 0 = right, clockwise on screen."""
        ring = self.sub(self.m_circle(cx, cy, r + width / 2), self.m_circle(cx, cy, r - width / 2))
        far = 2 * (r + width)
        wedge = [(cx, cy)]
        n = max(4, int(abs(end - start) / 10))
        for i in range(n + 1):
            t = math.radians(start + (end - start) * i / n)
            wedge.append((cx + far * math.cos(t), cy + far * math.sin(t)))
        m = self.mul(ring, self.m_poly(wedge))
        caps = [self.m_circle(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a)), width / 2)
                for a in (start, end)]
        return self.union(m, *caps)

    def fitted_size(self, text, size, font="bold", max_w=None):
        """The size m_text draws `text` at when it must fit max_w (design units)."""
        m, d = self.new_mask()
        px = self.S(size)
        fnt = ImageFont.truetype(font_path(font), max(4, int(px)))
        for _ in range(40):
            l, t, r, b = d.textbbox((0, 0), text, font=fnt)
            if not max_w or (r - l) <= self.S(max_w):
                break
            px *= 0.94
            fnt = ImageFont.truetype(font_path(font), max(4, int(px)))
        return size * px / self.S(size)

    def m_text(self, text, cx, cy, size, font="bold", max_w=None, max_h=None, anchor="mm",
               stroke=0, fit_stroke=None):
        """Text centred at (cx, cy); shrinks to fit max_w / max_h (design units)."""
        m, d = self.new_mask()
        px = self.S(size)
        fnt = ImageFont.truetype(font_path(font), max(4, int(px)))
        sw = int(round(self.S(stroke)))
        # fit_stroke lets a fill be sized exactly like its stroked outline
        fw = sw if fit_stroke is None else int(round(self.S(fit_stroke)))
        if max_w or max_h:
            for _ in range(40):
                l, t, r, b = d.textbbox((0, 0), text, font=fnt, stroke_width=fw)
                ok_w = (not max_w) or (r - l) <= self.S(max_w)
                ok_h = (not max_h) or (b - t) <= max_h * self.ky
                if ok_w and ok_h:
                    break
                px *= 0.94
                fnt = ImageFont.truetype(font_path(font), max(4, int(px)))
        x, y = self.P(cx, cy)
        if anchor == "mm":
            # centre on the ink, not on the font's ascent, so lettering sits where asked
            l, t, r, b = d.textbbox((0, 0), text, font=fnt, stroke_width=sw)
            d.text((x - (l + r) / 2, y - (t + b) / 2), text, font=fnt, fill=255,
                   stroke_width=sw, stroke_fill=255)
        else:
            d.text((x, y), text, font=fnt, fill=255, anchor=anchor, stroke_width=sw,
                   stroke_fill=255)
        return m

    # --- mask algebra -----------------------------------------------------------------
    def blur(self, mask, units):
        return mask.filter(ImageFilter.GaussianBlur(self.S(units)))

    @staticmethod
    def sub(a, b):
        return Image.fromarray(np.clip(np.asarray(a, np.int16) - np.asarray(b, np.int16), 0, 255).astype(np.uint8))

    @staticmethod
    def mul(a, b):
        return Image.fromarray((np.asarray(a, np.float32) * np.asarray(b, np.float32) / 255).astype(np.uint8))

    @staticmethod
    def union(*ms):
        out = np.asarray(ms[0], np.uint8)
        for m in ms[1:]:
            out = np.maximum(out, np.asarray(m, np.uint8))
        return Image.fromarray(out)

    # --- gradients --------------------------------------------------------------------
    def grid(self):
        ys, xs = np.mgrid[0:self.H, 0:self.W].astype(np.float32)
        return (xs + 0.5) / self.kx, (ys + 0.5) / self.ky

    def linear(self, c0, c1, x0, y0, x1, y1):
        xs, ys = self.grid()
        dx, dy = x1 - x0, y1 - y0
        t = ((xs - x0) * dx + (ys - y0) * dy) / (dx * dx + dy * dy)
        t = np.clip(t, 0, 1)[..., None]
        return np.asarray(c0, np.float32) * (1 - t) + np.asarray(c1, np.float32) * t

    def radial(self, c0, c1, cx, cy, r):
        xs, ys = self.grid()
        t = np.clip(np.hypot(xs - cx, ys - cy) / r, 0, 1)[..., None]
        return np.asarray(c0, np.float32) * (1 - t) + np.asarray(c1, np.float32) * t

    # --- output -----------------------------------------------------------------------
    def image(self):
        s = self.ss
        b = self.buf.reshape(self.ph, s, self.pw, s, 4).mean(axis=(1, 3))
        a = b[..., 3:4]
        c = np.where(a > 1e-6, b[..., :3] / np.maximum(a, 1e-6), 0)
        out = np.concatenate([c, a], axis=2)
        return Image.fromarray(np.clip(out * 255 + 0.5, 0, 255).astype(np.uint8), "RGBA")


# --- shape helpers used by several pictures ----------------------------------------------

def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        t = math.radians(rot + i * 180 / n)
        pts.append((cx + r * math.cos(t), cy + r * math.sin(t)))
    return pts


def _orient(pts):
    a = 0.0
    for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
        a += x0 * y1 - x1 * y0
    return 1.0 if a > 0 else -1.0


def inset_convex(pts, d):
    """Moves every edge of a convex polygon inwards by d units (outwards for d < 0)."""
    o = _orient(pts)
    n = len(pts)
    lines = []
    for i in range(n):
        (x0, y0), (x1, y1) = pts[i], pts[(i + 1) % n]
        ex, ey = x1 - x0, y1 - y0
        L = math.hypot(ex, ey)
        # inward normal: for a positively oriented polygon (y down) it is (-ey, ex)
        nx, ny = -ey / L * o, ex / L * o
        lines.append(((x0 + nx * d, y0 + ny * d), (ex, ey)))
    out = []
    for i in range(n):
        (p, u), (q, v) = lines[i - 1], lines[i]
        den = u[0] * v[1] - u[1] * v[0]
        t = ((q[0] - p[0]) * v[1] - (q[1] - p[1]) * v[0]) / den
        out.append((p[0] + u[0] * t, p[1] + u[1] * t))
    return out


def convex_mask(cv, pts, radius=0.0):
    """A convex polygon, with corners rounded to `radius` units but the same extent."""
    if radius <= 0:
        return cv.m_poly(pts)
    q = inset_convex(pts, radius)
    m, d = cv.new_mask()
    sp = [cv.P(x, y) for x, y in q]
    d.polygon(sp, fill=255)
    r = cv.S(radius)
    d.line(sp + sp[:1], fill=255, width=int(round(2 * r)))
    for x, y in sp:
        d.ellipse([x - r, y - r, x + r, y + r], fill=255)
    return m


def convex_outline(cv, pts, width, radius=0.0):
    outer = convex_mask(cv, pts, radius)
    inner = convex_mask(cv, inset_convex(pts, width), max(0.0, radius - width))
    return cv.sub(outer, inner)


def heart_points(cx, cy, size, n=120):
    pts = []
    for i in range(n):
        t = 2 * math.pi * i / n
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((cx + x * size / 34, cy - y * size / 34 - size * 0.04))
    return pts


def letter_masks(cv, text, cx, cy, size, font="bold", max_w=None, tracking=0.0):
    """One mask per letter of a word set with the font's own advances, centred at (cx, cy).

    Lets a banner colour each letter while keeping the typeface's spacing.
    """
    px = cv.S(size)
    fnt = ImageFont.truetype(font_path(font), int(px))
    track = cv.S(tracking)
    width = fnt.getlength(text) + track * (len(text) - 1)
    if max_w and width > cv.S(max_w):
        px *= cv.S(max_w) / width
        fnt = ImageFont.truetype(font_path(font), int(px))
        track *= cv.S(max_w) / width
        width = fnt.getlength(text) + track * (len(text) - 1)
    x, y = cv.P(cx, cy)
    # vertical centring on the ink of the whole word
    probe = ImageDraw.Draw(Image.new("L", (1, 1)))
    _, t, _, b = probe.textbbox((0, 0), text, font=fnt)
    pen = x - width / 2
    out = []
    for ch in text:
        m, d = cv.new_mask()
        d.text((pen, y - (t + b) / 2), ch, font=fnt, fill=255)
        out.append(m)
        pen += fnt.getlength(ch) + track
    return out
