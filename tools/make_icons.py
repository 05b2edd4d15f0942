#!/usr/bin/env python3
"""Builds the application icon from the game's own art: two blocks and a ball on the
near-black field, with the cannon's aim as dots between them.

Writes packaging/icons/varnello-N.png for the hicolor sizes and resources/icon.png
(the window icon). Run from the repository root; the outputs are committed.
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


def master(n=1024):
    icon = Image.new("RGBA", (n, n), (0, 0, 0, 0))
    mask = Image.new("L", (n, n), 0)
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


if __name__ == "__main__":
    main()
