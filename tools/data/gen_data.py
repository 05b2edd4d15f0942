#!/usr/bin/python3
"""Writes the game data: resources/char.plist, resources/lang_*.json and
resources/challenges/c*.txt, from the tables here and in challenges.py and texts.py.

    tools/data/gen_data.py          # rewrite the files
    tools/data/gen_data.py --check  # exit 1 when a committed file differs
"""
import json
import os
import plistlib
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import challenges  # noqa: E402
import texts  # noqa: E402

ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
RES = os.path.join(ROOT, "resources")

# Ball skins: (unlock_type, unlock_value). Ball i draws "ball<i>.png". Goals and prices
# alternate and grow, so something new is always within reach: a first unlock after a
# few games, then roughly one more every session or two for weeks.
BALLS = [
    ("star", 0),                 # the starter ball, owned from the first launch
    ("played_time", 3),
    ("star", 100),
    ("track_block", 300),
    ("consecutive_login", 2),    # three days in a row (balls count the days after the first)
    ("star", 250),
    ("track_ball1", 30),
    ("track_power", 20),
    ("star", 500),
    ("track_block1", 150),
    ("track_challenge", 12),
    ("track_again", 3),
    ("star", 1000),
    ("track_ball", 500),
    ("consecutive_login", 6),    # a week in a row
    ("track_block", 5000),
    ("played_time", 100),
    ("star", 2500),
]

# Themes: img, unlock, deco, six colours (weakest to strongest blocks), fragment picture.
# Labels are black on decoration styles 0, 1, 4 and 6, so those colours stay light; on
# styles 2, 3 and 5 the block is an outline or a glow around a white number on the dark
# field, so those colours stay bright.
# The fragment picture each theme scatters when a block breaks, by theme index.
FRAGMENTS = ["frag_square.png", "frag_snow.png", "frag_leaf.png", "frag_heart.png",
             "frag_star.png", "frag_spark.png", "frag_shard.png", "frag_circle.png",
             "frag_triangle.png", "frag_hexagon.png"]
THEMES = [
    # classic: blocks use the built-in cyan-to-red ramp; these are its swatches
    ("theme1.png", ("star", 0), 0, ("00e1e1", "00e170", "70e100", "e1e100", "e17000", "e10000")),
    # winter: snow, icy outlines
    ("theme2.png", ("star", 200), 3, ("d6f4ff", "a6e4ff", "6fd0ff", "4fa8ff", "8f8bff", "c77dff")),
    # autumn: leaves, warm rounded blocks
    ("theme3.png", ("track_block", 1000), 4,
     ("ffe08a", "ffc65c", "ffa94d", "ff8a3d", "f2703a", "e0523a")),
    # love: hearts, pinks with a soft dark edge
    ("theme4.png", ("consecutive_login", 3), 1,
     ("ffd6e5", "ffb3cf", "ff8fba", "ff6fa5", "ff5a8a", "f2456e")),
    # bloom: flowers, spring pastels with a white glow
    ("theme5.png", ("star", 400), 6, ("e8ffd6", "c8f5a0", "a6eb7a", "ffd36e", "ffa8c5", "e89cff")),
    # neon: light streaks, glowing edges only
    ("theme6.png", ("track_block1", 250), 5,
     ("00fff0", "00ff7f", "c6ff00", "ffe600", "ff7a00", "ff2bd6")),
    # graphite: grey outlines brightening to white
    ("theme7.png", ("track_challenge", 30), 2,
     ("8a939c", "a7b0b9", "c2cad2", "dde3e8", "f0f4f7", "ffffff")),
    # ocean: rounded blues
    ("theme8.png", ("star", 800), 0, ("c9f7ff", "97ecf7", "5fdbe8", "3cc4d9", "4aa8e8", "6f8cf0")),
    # candy: pastel rainbow with a soft edge
    ("theme9.png", ("played_time", 50), 1,
     ("fff3b0", "c8f7c5", "b5e8ff", "d9c8ff", "ffc2e2", "ff9fb2")),
    # sunset: warm outlines
    ("theme10.png", ("track_ball", 1000), 2,
     ("ffd27f", "ffb067", "ff8c5a", "ff6b6b", "e8589a", "b45ad8")),
]


def ball_desc(i, kind, value):
    if i == 0:
        return "desc_ball_free", None
    if kind == "star":
        return "desc_star", None
    if kind == "consecutive_login":
        return "desc_login_ball_%d" % value, ("login_ball", value, 0)
    return "desc_%s_%d" % (kind, value), (kind, value, 0)


def theme_desc(i, kind, value):
    if i == 0:
        return "desc_theme_free", None
    if kind == "star":
        return "desc_star", None
    if kind == "consecutive_login":
        return "desc_login_theme_%d" % value, ("login_theme", value, 0)
    return "desc_%s_%d" % (kind, value), (kind, value, 0)


def challenge_desc(ch):
    t = ch["type"]
    if t == 1:
        return "desc_ch_clear", None
    if t == 2:
        return "desc_ch_circles", None
    if t == 3:
        return "desc_ch_cannon", None
    if t == 4:
        return "desc_ch_time_%d" % ch["time"], ("ch_time", ch["time"], 0)
    if t == 5:
        return "desc_ch_break_%d" % ch["amount"], ("ch_break", ch["amount"], 0)
    return ("desc_ch_cherry_%d_%d" % (ch["amount"], ch["time"]),
            ("ch_cherry", ch["amount"], ch["time"]))


def build():
    """Returns {relative path: bytes} for every generated file."""
    numbered = {}   # desc key -> (template, n, s)
    balls = []
    for i, (kind, value) in enumerate(BALLS):
        key, tmpl = ball_desc(i, kind, value)
        if tmpl:
            numbered[key] = tmpl
        balls.append({"img": "ball%d.png" % i, "desc": key, "unlock_type": kind,
                      "unlock_value": value})
    themes = []
    for i, (img, (kind, value), deco, colours) in enumerate(THEMES):
        key, tmpl = theme_desc(i, kind, value)
        if tmpl:
            numbered[key] = tmpl
        entry = {"img": img, "desc": key, "unlock_type": kind, "unlock_value": value}
        for n, c in enumerate(colours, 1):
            entry["color%d" % n] = c
        entry["deco"] = deco
        entry["anim_img"] = FRAGMENTS[i]
        themes.append(entry)
    chs = challenges.all_challenges()
    entries = []
    files = {}
    for k, ch in enumerate(chs):
        key, tmpl = challenge_desc(ch)
        if tmpl:
            numbered[key] = tmpl
        entries.append({"desc": key, "difficulty": ch["difficulty"], "reward": ch["reward"],
                        "challenge_type": ch["type"], "amount": ch["amount"],
                        "time": ch["time"], "difficulty_adjust": ch["m"],
                        "y_adjust": ch["y_adjust"], "speed_adjust": ch["speed"],
                        "ball_count": ch["balls"]})
        body = "".join(",".join(str(v) for v in row) + "\n" for row in ch["rows"])
        files["challenges/c%d.txt" % k] = body.encode()
    catalogue = {"balls": balls, "themes": themes, "challenges": entries}
    files["char.plist"] = plistlib.dumps(catalogue, sort_keys=False)
    for li, lang in enumerate(texts.LANGS):
        doc = {key: vals[li] for key, vals in texts.FIXED.items()}
        for key in sorted(numbered):
            tmpl, n, s = numbered[key]
            doc[key] = texts.template_text(tmpl, li, n, s)
        for key, text in doc.items():
            if "}" in text:
                raise ValueError("%s/%s holds a closing brace" % (lang, key))
        files["lang_%s.json" % lang] = (json.dumps(doc, ensure_ascii=False, indent=1) +
                                        "\n").encode()
    return files


def main(argv):
    files = build()
    check = "--check" in argv
    stale = []
    for rel, data in files.items():
        path = os.path.join(RES, rel)
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old == data:
            continue
        stale.append(rel)
        if not check:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    if check and stale:
        print("out of date: " + ", ".join(sorted(stale)))
        return 1
    if not check:
        print("wrote %d of %d files" % (len(stale), len(files)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
