"""Contact sheets of the screen tours: one PNG per language with every state side by side.

A tour (tests/layout/tours/*.tour) is a headless script whose tap and touch coordinates are
offsets from the visible centre and whose "dump NAME" lines name the states; here each of
those becomes a screenshot."""
import argparse
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

LANGUAGES = ["en", "zh-Hans", "zh-Hant", "fr", "it", "de", "es", "ru", "ja", "pt"]
THUMB_W = 270  # pixels per screen on the sheet


def centre(binary, frame, work):
    dump = os.path.join(work, "probe.json")
    subprocess.run([binary, "--headless", "--frame-size", frame, "--frames", "1",
                    "--profile", os.path.join(work, "probe.sqlite"), "--dump", dump],
                   check=True, capture_output=True)
    v = json.load(open(dump))["visible"]
    return v["origin"][0] + v["size"][0] / 2, v["origin"][1] + v["size"][1] / 2


def script_of(tour, cx, cy, out):
    args, lines, states = [], [], []
    for line in open(tour, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("args:"):
            args += line[5:].split()
            continue
        words = line.split()
        frame, verb, rest = words[0], words[1], words[2:]
        if verb == "dump":
            states.append(rest[0])
            rest = ["screenshot", os.path.join(out, rest[0] + ".png")]
            lines.append(" ".join([frame] + rest))
            continue
        if verb == "tap" or verb.startswith("touch-"):
            rest = [str(cx + float(rest[0])), str(cy + float(rest[1]))]
        lines.append(" ".join([frame, verb] + rest))
    return args, "\n".join(lines) + "\n", states


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--tours", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--frame", default="1080x1920")
    p.add_argument("languages", nargs="*")
    a = p.parse_args()
    langs = a.languages or LANGUAGES
    tours = sorted(os.path.join(a.tours, f) for f in os.listdir(a.tours) if f.endswith(".tour"))
    os.makedirs(a.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        cx, cy = centre(a.binary, a.frame, work)
        for lang in langs:
            shots = os.path.join(a.out, lang)
            os.makedirs(shots, exist_ok=True)
            names = []
            for tour in tours:
                args, script, states = script_of(tour, cx, cy, shots)
                stem = os.path.splitext(os.path.basename(tour))[0]
                cmd = [a.binary, "--headless", "--frame-size", a.frame, "--lang", lang,
                       "--seed", "7", "--clock", "1798761600", "--tz", "UTC",
                       "--profile", os.path.join(work, lang + stem + ".sqlite"),
                       "--script", "-"] + args
                r = subprocess.run(cmd, input=script, text=True, capture_output=True)
                if r.returncode != 0:
                    sys.exit("%s %s: %s" % (lang, stem, r.stderr.strip()))
                names += states
            sheet(a.out, lang, shots, names)
            print(os.path.join(a.out, "sheet-%s.png" % lang))


def sheet(out, lang, shots, names):
    pics = [Image.open(os.path.join(shots, n + ".png")).convert("RGB") for n in names]
    w = THUMB_W
    h = round(pics[0].height * w / pics[0].width)
    cols = 6
    rows = (len(pics) + cols - 1) // cols
    caption = 22
    img = Image.new("RGB", (cols * (w + 8) + 8, rows * (h + caption + 8) + 8), (60, 60, 60))
    draw = ImageDraw.Draw(img)
    font = ImageFont.load_default()
    for i, (name, pic) in enumerate(zip(names, pics)):
        x = 8 + (i % cols) * (w + 8)
        y = 8 + (i // cols) * (h + caption + 8)
        draw.text((x + 2, y + 4), "%s  %s" % (lang, name), fill=(230, 230, 230), font=font)
        img.paste(pic.resize((w, h), Image.LANCZOS), (x, y + caption))
    img.save(os.path.join(out, "sheet-%s.png" % lang))


if __name__ == "__main__":
    main()
