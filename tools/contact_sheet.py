#!/usr/bin/python3
"""Lays every picture and atlas frame of resources/ on one sheet for a look.

usage: contact_sheet.py OUT.png [name-substring ...]
The sheet is for eyes only and is not committed. Each picture sits on a dark tile
(the game's field colour) and a light tile, so white and dark art both show.
"""
import os
import plistlib
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.environ.get("VARNELLO_RES") or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
CELL = 190


def items():
    for f in sorted(os.listdir(ROOT)):
        if f.endswith(".plist") and f not in ("char.plist", "pictures.plist"):
            with open(os.path.join(ROOT, f), "rb") as fh:
                d = plistlib.load(fh)
            if "frames" not in d:
                continue
            tex = Image.open(os.path.join(ROOT, d["texture"]))
            for name, r in sorted(d["frames"].items()):
                yield f"{f[:-6]}:{name}", tex.crop((r["x"], r["y"], r["x"] + r["w"], r["y"] + r["h"]))
    for f in sorted(os.listdir(ROOT)):
        if f.endswith(".png") and f not in ("animation.png", "anim.png", "customize.png"):
            yield f, Image.open(os.path.join(ROOT, f)).convert("RGBA")


def main():
    out = sys.argv[1]
    filt = sys.argv[2:]
    its = [(n, im) for n, im in items() if not filt or any(s in n for s in filt)]
    cols = 8
    rows = (len(its) + cols - 1) // cols
    sheet = Image.new("RGBA", (cols * CELL, rows * CELL), (40, 40, 40, 255))
    font = ImageFont.truetype("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 11)
    d = ImageDraw.Draw(sheet)
    for i, (name, im) in enumerate(its):
        x, y = (i % cols) * CELL, (i // cols) * CELL
        bg = (25, 25, 25, 255) if i % 2 == 0 else (70, 70, 80, 255)
        d.rectangle([x + 2, y + 2, x + CELL - 3, y + CELL - 3], fill=bg)
        im2 = im.copy()
        im2.thumbnail((CELL - 12, CELL - 30))
        sheet.alpha_composite(im2, (x + (CELL - im2.width) // 2, y + 4 + (CELL - 30 - im2.height) // 2))
        d.text((x + 4, y + CELL - 24), name[-30:], fill=(255, 255, 255, 255), font=font)
        d.text((x + 4, y + CELL - 12), f"{im.width}x{im.height}", fill=(160, 160, 160, 255), font=font)
    sheet.save(out)


if __name__ == "__main__":
    main()
