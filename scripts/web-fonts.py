#!/usr/bin/python3
"""Cuts the fonts the game draws with down to the characters it can show, for the web build.

    web-fonts.py RESOURCES SOURCES OUT

The characters: printable ASCII and Latin-1, every character of the language files
(RESOURCES/lang_*.json) and every non-ASCII character in the game's sources (SOURCES).
The fonts: the files fontconfig picks here for each family, weight and width the engine
asks for, so the page draws with the faces the desktop draws with. OUT gets the cut-down
files and fonts.txt, one "file|family|weight|width" line each. It fails when a character of
a language file is in none of the faces.
"""
import glob
import json
import os
import subprocess
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# What the engine's font lookup asks fontconfig for (family, weight, width).
WISHES = [
    ("Liberation Sans", 80, 100), ("Liberation Sans", 200, 100),
    ("DejaVu Sans", 75, 100), ("DejaVu Sans", 200, 100), ("DejaVu Sans", 40, 100),
    ("DejaVu Sans", 75, 75), ("DejaVu Sans", 200, 75),
    ("Noto Sans CJK SC", 80, 100), ("Noto Sans CJK SC", 200, 100),
]


def strings(x):
    if isinstance(x, str):
        yield x
    elif isinstance(x, dict):
        for k, v in x.items():
            yield k
            yield from strings(v)
    elif isinstance(x, list):
        for v in x:
            yield from strings(v)


def language_characters(resources):
    chars = set()
    for path in glob.glob(os.path.join(resources, "lang_*.json")):
        with open(path, encoding="utf-8") as f:
            for s in strings(json.load(f)):
                chars.update(ord(c) for c in s)
    return chars


def characters(resources, sources):
    chars = set(range(0x20, 0x7F)) | set(range(0xA0, 0x100)) | {0xFFFD}
    chars |= language_characters(resources)
    for path in glob.glob(os.path.join(sources, "**", "*.[ch]*"), recursive=True):
        with open(path, encoding="utf-8", errors="ignore") as f:
            chars.update(ord(c) for c in f.read() if ord(c) > 0x7F)
    return sorted(c for c in chars if c >= 0x20)


def match(family, weight, width):
    out = subprocess.run(
        ["fc-match", "-f", "%{file}|%{index}|%{family[0]}|%{weight}|%{width}",
         f"{family}:weight={weight}:width={width}"],
        check=True, capture_output=True, text=True).stdout
    file, index, fam, w, wd = out.split("|")
    if fam != family:
        sys.exit(f"web-fonts: no installed font for {family} (fontconfig gives {fam})")
    return file, int(index), fam, int(float(w)), int(float(wd))


def main():
    resources, sources, out = sys.argv[1:4]
    os.makedirs(out, exist_ok=True)
    chars = characters(resources, sources)
    lines, done, covered = [], set(), set()
    for wish in WISHES:
        file, index, family, weight, width = match(*wish)
        if (file, index) in done:
            continue
        done.add((file, index))
        font = TTFont(file, fontNumber=index, lazy=False, recalcTimestamp=False)
        name = font["name"].getDebugName(6) or os.path.basename(file)
        ext = ".otf" if "CFF " in font else ".ttf"
        options = subset.Options()
        options.name_IDs = ["*"]
        options.notdef_outline = True
        options.drop_tables += ["FFTM"]
        sub = subset.Subsetter(options)
        sub.populate(unicodes=chars)
        sub.subset(font)
        font.save(os.path.join(out, name + ext))
        covered |= set(font.getBestCmap())
        lines.append(f"{name}{ext}|{family}|{weight}|{width}")
    with open(os.path.join(out, "fonts.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    # Every character a language file shows must be drawn by one of the faces.
    missing = sorted(c for c in language_characters(resources) - covered if c > 0x20)
    if missing:
        sys.exit("web-fonts: no shipped face draws " +
                 " ".join(f"U+{c:04X}" for c in missing[:20]))


if __name__ == "__main__":
    main()
