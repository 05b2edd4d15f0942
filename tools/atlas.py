"""Packs frames into one texture and writes its description (see resources/README.md)."""
from PIL import Image

PAD = 4  # transparent pixels between frames, so linear filtering never bleeds


def pack(frames, max_width=2048):
    """Shelf packing, tallest first. Returns (width, height, {name: (x, y, w, h)})."""
    order = sorted(frames, key=lambda n: (-frames[n].height, -frames[n].width, n))
    rects = {}
    x = y = PAD
    shelf = 0
    width = 0
    for name in order:
        w, h = frames[name].size
        if x + w + PAD > max_width:
            x = PAD
            y += shelf + PAD
            shelf = 0
        rects[name] = (x, y, w, h)
        x += w + PAD
        shelf = max(shelf, h)
        width = max(width, x)
    height = y + shelf + PAD
    return _pow2(width), _pow2(height), rects


def _pow2(v):
    p = 64
    while p < v:
        p *= 2
    return p


def write_atlas(frames, png_path, plist_path, texture_name, density, max_width=2048):
    W, H, rects = pack(frames, max_width)
    tex = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    for name, (x, y, w, h) in rects.items():
        tex.paste(frames[name], (x, y))
    tex.save(png_path, optimize=True)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', '<dict>',
             f'  <key>texture</key><string>{texture_name}</string>',
             f'  <key>density</key><real>{density:g}</real>',
             '  <key>frames</key>', '  <dict>']
    for name in sorted(rects):
        x, y, w, h = rects[name]
        lines.append(f'    <key>{name}</key>')
        lines.append(f'    <dict><key>x</key><integer>{x}</integer><key>y</key><integer>{y}</integer>'
                     f'<key>w</key><integer>{w}</integer><key>h</key><integer>{h}</integer></dict>')
    lines += ['  </dict>', '</dict>', '</plist>', '']
    with open(plist_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return W, H
