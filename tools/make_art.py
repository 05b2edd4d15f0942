#!/usr/bin/python3
"""Draws every picture and atlas of the game into resources/.

usage: make_art.py [RESOURCE_DIR]
Atlas frames and pictures are drawn at 6 pixels per design unit; the few exceptions
(solid fills, the launch picture) carry their own density in pictures.plist.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import balls  # noqa: E402
import pictures  # noqa: E402
import shapes  # noqa: E402
from atlas import write_atlas  # noqa: E402

DENSITY = 6


def write_manifest(path, exceptions):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', '<dict>',
             f'  <key>density</key><real>{DENSITY:g}</real>',
             '  <key>pictures</key>', '  <dict>']
    for name in sorted(exceptions):
        lines.append(f'    <key>{name}</key><real>{exceptions[name]:g}</real>')
    lines += ['  </dict>', '</dict>', '</plist>', '']
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "resources")
    os.makedirs(out, exist_ok=True)

    cells = pictures.cell_frames()
    atlases = {
        # frames every screen needs: block shapes, stars, bars and badges
        "anim": shapes.all_core(),
        # effects and theme art: decorations, fragments, power-up icons, cherry, hand
        "animation": shapes.all_effects(),
        # ball skins and the list cells of the customize and challenge screens
        "customize": {**balls.all_balls(), **cells},
    }
    seen = set()
    for name, frames in atlases.items():
        dup = seen.intersection(frames)
        if dup:
            raise SystemExit(f"frame names used twice: {sorted(dup)}")
        seen.update(frames)
        w, h = write_atlas(frames, os.path.join(out, f"{name}.png"), os.path.join(out, f"{name}.plist"),
                           f"{name}.png", DENSITY)
        print(f"{name}.plist: {len(frames)} frames on {w}x{h}")

    pics = pictures.all_pictures()
    # the tiles are built as buttons, which may load a file as well as a frame
    pics.update({name: (img, None) for name, img in cells.items()})
    exceptions = {}
    for name, (img, density) in pics.items():
        img.save(os.path.join(out, name), optimize=True)
        if density is not None and density != DENSITY:
            exceptions[name] = density
    write_manifest(os.path.join(out, "pictures.plist"), exceptions)
    print(f"pictures.plist: {len(pics)} pictures, {len(exceptions)} with their own density")

    with open(os.path.join(out, "FRAGMENTS.txt"), "w", encoding="utf-8") as f:
        f.write("# Fragment frames for a theme's \"anim_img\" (atlas animation.plist), one a line.\n")
        for n in shapes.FRAGMENTS:
            f.write(n + "\n")


if __name__ == "__main__":
    main()
