"""Contact sheets of the screen tours: one PNG per language with every state side by side.

A tour (tests/layout/tours/*.tour) is a headless script whose tap and touch coordinates are
offsets from the visible centre and whose "dump NAME" lines name the states; here each of
those becomes a screenshot (and a dump beside it). Each sheet's legend lists the texts of
lowest contrast against the pixels behind them (WCAG ratio, reported, not judged)."""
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
    return (v["origin"][0] + v["size"][0] / 2, v["origin"][1] + v["size"][1] / 2,
            v["origin"][1] + v["size"][1])


def script_of(tour, cx, cy, top, out):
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
            lines.append(" ".join([frame, "screenshot", os.path.join(out, rest[0] + ".png")]))
            lines.append(" ".join([frame, "dump", os.path.join(out, rest[0] + ".json")]))
            continue
        if verb == "tap" or verb.startswith("touch-"):
            # Y is from the centre, or from the top of the visible area as "t-120"
            y = top + float(rest[1][1:]) if rest[1].startswith("t") else cy + float(rest[1])
            rest = [str(cx + float(rest[0])), str(y)]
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
        cx, cy, top = centre(a.binary, a.frame, work)
        for lang in langs:
            shots = os.path.join(a.out, lang)
            os.makedirs(shots, exist_ok=True)
            names = []
            for tour in tours:
                args, script, states = script_of(tour, cx, cy, top, shots)
                stem = os.path.splitext(os.path.basename(tour))[0]
                cmd = [a.binary, "--headless", "--frame-size", a.frame, "--lang", lang,
                       "--seed", "7", "--clock", "1798761600", "--tz", "UTC",
                       "--profile", os.path.join(work, lang + stem + ".sqlite"),
                       "--script", "-"] + args
                r = subprocess.run(cmd, input=script, text=True, capture_output=True)
                if r.returncode != 0:
                    sys.exit("%s %s: %s" % (lang, stem, r.stderr.strip()))
                names += states
            weak = []
            for n in names:
                weak += contrasts(os.path.join(shots, n + ".json"), os.path.join(shots, n + ".png"), n)
            weak.sort()
            sheet(a.out, lang, shots, names, weak[:LEGEND])
            print(os.path.join(a.out, "sheet-%s.png" % lang))


LEGEND = 12  # texts of lowest contrast listed under a sheet


def luminance(rgb):
    def lin(c):
        c /= 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b)


def ratio(a, b):
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


def contrasts(dump_file, shot_file, state):
    """(ratio, state, text) for every visible label of the state's top screen: its colour
    against the pixels behind it, taken as the half of its box's pixels least like the text's
    colour."""
    dump = json.load(open(dump_file))
    shot = Image.open(shot_file).convert("RGB")
    W, H = shot.size
    ox, oy = dump["visible"]["origin"]
    vw, vh = dump["visible"]["size"]
    out, dimmers = [], []  # (order, ...) in drawing order
    order = [0]

    def walk(n, sx, sy, alpha, shown):
        order[0] += 1
        if (n.get("frame") in ("background_solid.png", "alert_view_back.png", "square.png")
                and shown and n["visible"] and alpha * n["opacity"] / 255 >= 0.4):
            w, h = n["size"]
            s0, s1 = sx * n["scale"][0], sy * n["scale"][1]
            x0 = n["world"][0] - w * n["anchor"][0] * s0
            y0 = n["world"][1] - h * n["anchor"][1] * s1
            dimmers.append((order[0], min(x0, x0 + w * s0), min(y0, y0 + h * s1),
                            max(x0, x0 + w * s0), max(y0, y0 + h * s1)))
        sx *= n["scale"][0]
        sy *= n["scale"][1]
        shown = shown and n["visible"]
        alpha = alpha * n["opacity"] / 255
        if n["type"] == "Label" and shown and alpha > 0.2 and n.get("text", "").strip():
            wx, wy = n["world"]
            w, h = n["size"]
            ax, ay = n["anchor"]
            tx, ty, tw, th = n["text_rect"]
            x0, y0 = wx - w * ax * sx + tx * sx, wy - h * ay * sy + ty * sy
            x1, y1 = x0 + tw * sx, y0 + th * sy
            px0, px1 = sorted(((x0 - ox) / vw * W, (x1 - ox) / vw * W))
            py0, py1 = sorted((H - (y0 - oy) / vh * H, H - (y1 - oy) / vh * H))
            box = (max(0, int(px0)), max(0, int(py0)), min(W, int(px1)), min(H, int(py1)))
            if box[2] - box[0] >= 2 and box[3] - box[1] >= 2:
                c = n["color"]
                text = tuple(int(c[i:i + 2], 16) for i in (0, 2, 4))
                pixels = list(shot.crop(box).getdata())
                pixels.sort(key=lambda p: -sum((p[i] - text[i]) ** 2 for i in range(3)))
                back = pixels[: max(1, len(pixels) // 2)]
                mean = tuple(sum(p[i] for p in back) / len(back) for i in range(3))
                mx, my = (x0 + x1) / 2, (y0 + y1) / 2
                out.append((order[0], mx, my, ratio(text, mean), n["text"].replace("\n", " ")))
        kids = n["children"]
        behind = [k for k in kids if k["z"] < 0]
        for k in behind:
            walk(k, sx, sy, alpha, shown)
        for k in kids[len(behind):]:
            walk(k, sx, sy, alpha, shown)

    # the screen on top: what lies under it is dimmed or covered on purpose
    screens = [k for k in dump["scene"]["children"] if "class" in k and k["class"] != "BackLayer"]
    if screens:
        top = max(enumerate(screens), key=lambda e: (e[1]["z"], e[0]))[1]
        walk(top, 1, 1, 1, True)
    # a text under a dimmer, a bar or a panel drawn after it is not meant to be read
    seen = [(r, state, t) for o, mx, my, r, t in out
            if not any(d[0] > o and d[1] <= mx <= d[3] and d[2] <= my <= d[4] for d in dimmers)]
    return seen


def sheet(out, lang, shots, names, weak=()):
    pics = [Image.open(os.path.join(shots, n + ".png")).convert("RGB") for n in names]
    w = THUMB_W
    h = round(pics[0].height * w / pics[0].width)
    cols = 6
    rows = (len(pics) + cols - 1) // cols
    caption = 22
    legend = 16 + 14 * (len(weak) + 1) if weak else 0
    img = Image.new("RGB", (cols * (w + 8) + 8, rows * (h + caption + 8) + 8 + legend),
                    (60, 60, 60))
    draw = ImageDraw.Draw(img)
    font = ImageFont.load_default()
    for i, (name, pic) in enumerate(zip(names, pics)):
        x = 8 + (i % cols) * (w + 8)
        y = 8 + (i // cols) * (h + caption + 8)
        draw.text((x + 2, y + 4), "%s  %s" % (lang, name), fill=(230, 230, 230), font=font)
        img.paste(pic.resize((w, h), Image.LANCZOS), (x, y + caption))
    if weak:
        y = rows * (h + caption + 8) + 12
        draw.text((10, y), "lowest contrast (text colour against the pixels behind it):",
                  fill=(230, 230, 230), font=font)
        try:  # a face that draws every language's letters
            lf = ImageFont.truetype("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 11)
        except OSError:
            lf = font
        for r, state, text in weak:
            y += 14
            draw.text((10, y), "%5.2f:1  %-20s %s" % (r, state, text[:90]),
                      fill=(255, 210, 120) if r < 3 else (230, 230, 230), font=lf)
    img.save(os.path.join(out, "sheet-%s.png" % lang))


if __name__ == "__main__":
    main()
