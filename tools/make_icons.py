#!/usr/bin/env python3
"""Builds the application icon from the game's own art: two blocks and a ball on the
near-black field, with the cannon's aim as dots between them.

Writes packaging/icons/varnello-N.png for the hicolor sizes, resources/icon.png (the
window icon) and the web page's icons in app/web/icons/: the home-screen icons at 192 and
512 px (rounded, as the desktop's), a maskable 512 px one (the field to the edges, the
picture inside the middle 80 %, the circle every launcher's mask keeps), the touch icon
that iOS rounds itself (180 px, full bleed) and the favicon. Run from the repository root
with Debian's python3 (python3-pil); the outputs are committed.
"""
import plistlib
from pathlib import Path

from PIL import Image, ImageDraw

ROOT = Path(__file__).resolve().parent.parent
RES = ROOT / "resources"
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
FIELD = (0x19, 0x19, 0x19, 255)


def frame(atlas, name):
    info = plistlib.load(open(RES / f"{atlas}.plist", "rb"))
    f = info["frames"][name]
    sheet = Image.open(RES / info["texture"]).convert("RGBA")
    return sheet.crop((f["x"], f["y"], f["x"] + f["w"], f["y"] + f["h"]))


def tinted(picture, rgb):
    r, g, b, a = picture.split()
    grey = Image.merge("RGB", (r, g, b)).convert("L")
    colour = Image.new("RGBA", picture.size, rgb + (255,))
    out = Image.composite(colour, Image.new("RGBA", picture.size, (0, 0, 0, 0)), grey)
    out.putalpha(Image.eval(a, lambda v: v))
    return out


def paste(canvas, picture, centre, size):
    p = picture.resize((size, size), Image.LANCZOS)
    canvas.alpha_composite(p, (centre[0] - size // 2, centre[1] - size // 2))


def master(n=1024, rounded=True):
    icon = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    mask = Image.new("L", (n, n), 0 if rounded else 255)
    if rounded:
        ImageDraw.Draw(mask).rounded_rectangle((0, 0, n - 1, n - 1), radius=n // 5, fill=255)
    icon.paste(Image.new("RGBA", (n, n), FIELD), (0, 0), mask)
    block = frame("anim", "square_rounded.png")
    paste(icon, tinted(block, (0xff, 0xd3, 0x00)), (int(n * 0.30), int(n * 0.30)), int(n * 0.34))
    paste(icon, tinted(block, (0xf3, 0x41, 0x35)), (int(n * 0.70), int(n * 0.30)), int(n * 0.34))
    draw = ImageDraw.Draw(icon)
    for k in range(3):
        cx, cy = int(n * (0.50 + 0.03 * k)), int(n * (0.70 - 0.10 * k))
        r = n // 60
        draw.ellipse((cx - r, cy - r, cx + r, cy + r), fill=(255, 255, 255, 200))
    paste(icon, frame("customize", "ball0.png"), (int(n * 0.47), int(n * 0.80)), int(n * 0.22))
    return icon


def main():
    big = master()
    out = ROOT / "packaging" / "icons"
    out.mkdir(parents=True, exist_ok=True)
    for s in SIZES:
        big.resize((s, s), Image.LANCZOS).save(out / f"varnello-{s}.png", optimize=True)
    big.resize((64, 64), Image.LANCZOS).save(RES / "icon.png", optimize=True)

    web = ROOT / "app" / "web" / "icons"
    web.mkdir(parents=True, exist_ok=True)
    for s in (192, 512):
        big.resize((s, s), Image.LANCZOS).save(web / f"icon-{s}.png", optimize=True)
    square = master(rounded=False)
    full_bleed(square, 0.66).resize((512, 512), Image.LANCZOS).save(
        web / "icon-maskable-512.png", optimize=True)
    full_bleed(square, 0.86).resize((180, 180), Image.LANCZOS).save(
        web / "apple-touch-icon.png", optimize=True)
    big.resize((32, 32), Image.LANCZOS).save(web / "favicon-32.png", optimize=True)
    big.save(web / "favicon.ico", sizes=[(16, 16), (32, 32), (48, 48)])


def full_bleed(square, inner):
    """The field to every edge with the picture shrunk to `inner` of the side, centred."""
    n = square.width
    out = Image.new("RGBA", (n, n), FIELD)
    k = int(n * inner)
    out.alpha_composite(square.resize((k, k), Image.LANCZOS), ((n - k) // 2, (n - k) // 2))
    return out.convert("RGB")


if __name__ == "__main__":
    main()
