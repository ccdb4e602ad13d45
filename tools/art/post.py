#!/usr/bin/python3
"""Turns the raw renders of tools/art/blender into the committed assets, prints the
legends from resources/layout/panels.json, draws the flat pictures, and writes
every picture at the size resources/art/manifest.csv gives it.

usage: post.py RAW_DIR RECIPE...      (RECIPE as in the manifest's recipe column, or "all")
"""
import csv
import json
import math
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
ART = os.path.join(REPO, "resources", "art")
IMAGES = os.path.join(ART, "images")
FONTS = os.environ.get("ART_FONTS", os.path.join(HERE, "cache", "fonts"))

CREAM = (233, 222, 190)
LAYOUT = json.load(open(os.path.join(REPO, "resources", "layout", "panels.json")))


def manifest():
    rows = []
    with open(os.path.join(ART, "manifest.csv")) as f:
        lines = [l for l in f if not l.startswith("#")]
    for r in csv.DictReader(lines):
        rows.append(r)
    return rows


MANIFEST = {r["name"]: r for r in manifest()}


def font(weight, size):
    return ImageFont.truetype(os.path.join(FONTS, f"Montserrat_{weight}.ttf"), int(round(size)))


# ---------------------------------------------------------------- writing
def out_path(name):
    base, _, ext = name.rpartition("_")
    return os.path.join(IMAGES, f"{base}.{ext}")


def save(name, im):
    """Writes a picture at its manifest size: PNGs quantised where that cannot be seen
    (alpha kept only where the manifest says the picture overlays others), JPEGs at
    quality 90."""
    row = MANIFEST[name]
    w, h = int(row["width"]), int(row["height"])
    if im.size != (w, h):
        raise SystemExit(f"{name}: made {im.size}, manifest says {(w, h)}")
    os.makedirs(IMAGES, exist_ok=True)
    path = out_path(name)
    if row["kind"] == "jpg":
        im.convert("RGB").save(path, "JPEG", quality=90, optimize=True, progressive=True, subsampling=0)
        return
    im = im.convert("RGBA" if row["alpha"] == "yes" else "RGB")
    im.save(path, "PNG", optimize=True)
    # quantise: 256 colours with dithering is invisible on rendered equipment;
    # pngquant refuses when the quality would drop below the floor, then the
    # lossless file stays.
    subprocess.run(["pngquant", "--force", "--skip-if-larger", "--speed", "1", "--strip",
                    "--quality", "82-100", "--output", path, path], check=False)


def load(raw, rel):
    return Image.open(os.path.join(raw, rel)).convert("RGBA")


def stack(frames):
    w, h = frames[0].size
    sheet = Image.new("RGBA", (w, h * len(frames)), (0, 0, 0, 0))
    for i, f in enumerate(frames):
        sheet.paste(f, (0, i * h))
    return sheet


# ---------------------------------------------------------------- legends
def tracked_text(draw_im, xy_box, text, fnt, colour, tracking=0.12, align="center"):
    """Draws text with letter spacing (tracking x font size) centred in a box."""
    x, y, w, h = xy_box
    size = fnt.size
    advances = [fnt.getlength(c) for c in text]
    total = sum(advances) + tracking * size * (len(text) - 1)
    layer = Image.new("L", draw_im.size, 0)
    d = ImageDraw.Draw(layer)
    cx = x + (w - total) / 2 if align == "center" else x
    asc, desc = fnt.getmetrics()
    top = y + (h - (asc + desc)) / 2 + desc * 0.35
    for c, adv in zip(text, advances):
        d.text((cx, top), c, font=fnt, fill=255)
        cx += adv + tracking * size
    paint = Image.new("RGBA", draw_im.size, (*colour, 255))
    paint.putalpha(layer)
    draw_im.alpha_composite(paint)


STYLES = {
    # style: (weight, size as a share of the box height, colour, tracking)
    "amp": ("700Bold", 0.82, CREAM, 0.16),
    "amp_small": ("600SemiBold", 0.8, CREAM, 0.08),
    "amp_maker": ("600SemiBold", 0.75, (200, 190, 160), 0.3),
    "eq": ("700Bold", 0.8, CREAM, 0.1),
    "eq_small": ("600SemiBold", 0.8, (200, 190, 160), 0.1),
    "eq_title": ("800ExtraBold", 0.8, CREAM, 0.22),
}

PEDAL_INK = {
    "vaz1": ((236, 228, 200), (20, 30, 22)),
    "saffrel": ((235, 236, 240), (12, 20, 40)),
    "delay": ((178, 201, 225), (10, 12, 16)),
    "reverb": ((240, 226, 196), (40, 10, 8)),
}


def print_legends(im, legends, kind=None):
    for lg in legends:
        style = lg["style"]
        if style.startswith("pedal"):
            ink = PEDAL_INK[kind][0]
            spec = {"pedal": ("700Bold", 0.78, ink, 0.14),
                    "pedal_title": ("900Black", 0.86, ink, 0.02),
                    "pedal_sub": ("600SemiBold", 0.72, ink, 0.42),
                    "pedal_maker": ("600SemiBold", 0.72, ink, 0.3)}[style]
        else:
            spec = STYLES[style]
        weight, share, colour, tracking = spec
        x, y, w, h = lg["rect"]
        fnt = font(weight, h * share)
        # shrink a title that would not fit its box
        while fnt.getlength(lg["text"]) + tracking * fnt.size * (len(lg["text"]) - 1) > w and fnt.size > 6:
            fnt = ImageFont.truetype(fnt.path, fnt.size - 1)
        tracked_text(im, (x, y, w, h), lg["text"], fnt, colour, tracking)


def legends_above(panel, x, y):
    """The boxes of the panel's legends that lie above row y across column x."""
    return [lg["rect"] for lg in panel.get("legends", [])
            if lg["rect"][0] <= x <= lg["rect"][0] + lg["rect"][2] and lg["rect"][1] + lg["rect"][3] < y]


def clear_of_legends(panel, p0, p1):
    """A tick from p0 (its inner end) to p1, its outer end drawn back along it to
    below the box of a legend it would reach into (the box leaves room under the
    letters), so that the 12 o'clock tick under a name stops short of its letters.
    None when nothing of the tick is left."""
    for bx, by, bw, bh in legends_above(panel, p1[0], p0[1]):
        clear = by + bh + 1
        if p1[1] < clear:
            t = (clear - p1[1]) / (p0[1] - p1[1])
            if t >= 1:
                return None
            p1 = (p1[0] + t * (p0[0] - p1[0]), clear)
    return p1


def print_scales(im, panel, top=0):
    """Knob scales; a tick that would reach above row `top` is left out, one that
    would reach into a legend is shortened (clear_of_legends)."""
    d = ImageDraw.Draw(im)
    controls = {c["id"]: c for c in panel["controls"]}
    for s in panel.get("scales", []):
        c = controls[s["control"]]
        x, y, w, h = c["rect"]
        cx, cy = x + w / 2, y + h / 2
        r0, r1 = s["radius"]
        if "ticks" in s:
            angles = [-150 + 300 * i / (s["ticks"] - 1) for i in range(s["ticks"])]
        else:
            angles = [-150 + 300 * f / 126 for f in s["ticks_at_frames"]]
        for i, a in enumerate(angles):
            ar = math.radians(a)
            big = i in (0, len(angles) - 1, (len(angles) - 1) // 2) or "ticks_at_frames" in s
            ra = r0 if big else r0 + 3
            p0 = (cx + ra * math.sin(ar), cy - ra * math.cos(ar))
            p1 = clear_of_legends(panel, p0, (cx + r1 * math.sin(ar), cy - r1 * math.cos(ar)))
            if p1 is None or min(p0[1], p1[1]) < top:
                continue
            d.line([p0, p1], fill=(*CREAM, 255), width=4 if big else 3)


def supersampled(size, draw_fn, factor=4):
    """Draws at `factor` times the size and reduces, for smooth flat art."""
    big = Image.new("RGBA", (size[0] * factor, size[1] * factor), (0, 0, 0, 0))
    draw_fn(big, factor)
    return big.resize(size, Image.LANCZOS)


# ---------------------------------------------------------------- recipes
def premultiplied(im):
    a = np.asarray(im.convert("RGBA")).astype(np.float64) / 255.0
    a[:, :, :3] *= a[:, :, 3:4]
    return a


def from_premultiplied(a):
    a = np.clip(a, 0.0, 1.0)
    out = a.copy()
    alpha = a[:, :, 3:4]
    out[:, :, :3] = np.where(alpha > 1e-6, a[:, :, :3] / np.maximum(alpha, 1e-6), 0.0)
    return Image.fromarray(np.clip(out * 255.0 + 0.5, 0, 255).astype(np.uint8), "RGBA")


def rotate_about_centre(a, degrees):
    """Turns a premultiplied float picture clockwise about the exact centre of its
    frame (pixel centres at i + 0.5), sampling bilinearly."""
    h, w = a.shape[:2]
    t = math.radians(degrees)
    ys, xs = np.mgrid[0:h, 0:w] + 0.5
    dx, dy = xs - w / 2, ys - h / 2
    # the source of each output pixel: turned back by the angle (y grows downwards)
    sx = math.cos(t) * dx + math.sin(t) * dy + w / 2 - 0.5
    sy = -math.sin(t) * dx + math.cos(t) * dy + h / 2 - 0.5
    x0, y0 = np.floor(sx).astype(int), np.floor(sy).astype(int)
    fx, fy = (sx - x0)[..., None], (sy - y0)[..., None]
    out = np.zeros_like(a)
    for ox, oy, wgt in ((0, 0, (1 - fx) * (1 - fy)), (1, 0, fx * (1 - fy)), (0, 1, (1 - fx) * fy), (1, 1, fx * fy)):
        xi, yi = x0 + ox, y0 + oy
        ok = (xi >= 0) & (xi < w) & (yi >= 0) & (yi < h)
        out += np.where(ok[..., None], a[np.clip(yi, 0, h - 1), np.clip(xi, 0, w - 1)], 0.0) * wgt
    return out


def layered_frames(raw, kind, n=127):
    """Every frame of a knob from two renders: the knob without its painted lines and
    the knob pointing straight up; the paint (their difference) is turned about the
    axis for each frame."""
    base = premultiplied(load(raw, f"knob_{kind}/base.png"))
    paint = premultiplied(load(raw, f"knob_{kind}/up.png")) - base
    return [from_premultiplied(base + rotate_about_centre(paint, -150 + 300 * i / (n - 1))) for i in range(n)]


def knob(raw, kind):
    n = 127
    layered = os.path.exists(os.path.join(raw, f"knob_{kind}", "base.png"))
    if kind == "small":
        frames = layered_frames(raw, kind) if layered else [load(raw, f"knob_small/{i:03d}.png") for i in range(n)]
        save("angle_knob_png", stack(frames))
        save("stereo_pan_knob_png", stack([f.resize((81, 81), Image.LANCZOS) for f in frames]))
        return
    name = {"amp": "amp_knob_png", "pedal": "pedal_knob_png", "zolt": "amount_knob_png"}[kind]
    frames = layered_frames(raw, kind) if layered else [load(raw, f"knob_{kind}/{i:03d}.png") for i in range(n)]
    save(name, stack(frames))


# The control panel's top edge (a chrome line over a dark band) ends at this row
# of the head's face: no scale tick may reach above it (the Gain knob sits high).
AMP_FACE_TOP = 741
# The nameplate lettering of the render: text, weight, size and where the text
# is drawn on the lit face (the unlit face is that face cut at AMP_OFF_ORIGIN).
BADGE = ("Mor_Vane", "800ExtraBold", 50, (1088, 415))
AMP_OFF_ORIGIN = (95, 220)


def mended_badge(im, origin=(0, 0)):
    """The render's nameplate letters carry dark blotches where the grille shows
    through them (the "e" most): inside the letters' outline, a pixel far darker
    than the letters takes the colour of a lit pixel of the letters."""
    text, weight, size, (x, y) = BADGE
    x, y = x - origin[0], y - origin[1]
    mask = Image.new("L", im.size, 0)
    ImageDraw.Draw(mask).text((x, y), text, font=font(weight, size), fill=255)
    inner = np.asarray(mask.filter(ImageFilter.MinFilter(3))) > 200
    a = np.asarray(im.convert("RGBA")).copy()
    lum = a[:, :, :3].mean(axis=2)
    lit = lum[inner]
    dark = inner & (lum < 0.6 * np.median(lit))
    rng = np.random.default_rng(7)
    donors = a[inner & (lum >= np.median(lit))]
    a[dark] = donors[rng.integers(0, len(donors), int(dark.sum()))]
    return Image.fromarray(a, "RGBA")


def unlit_lamp(im):
    """The power lamp's jewel, dark, on the face under the lamp widget: the widget
    draws the lit lamp over it while the amp is on, so with POWER off the lamp goes
    dark instead of leaving bare panel."""
    lamp = Image.open(out_path("amp_led_on_png")).convert("RGBA")
    a = np.asarray(lamp).astype(np.float64)
    jewel = a[:, :, 0] > a[:, :, 1] + 60
    a[jewel, 0] *= 0.3
    a[jewel, 1:3] *= 0.22
    x, y, _, _ = {c["id"]: c for c in LAYOUT["amp_head"]["controls"]}["power_lamp"]["rect"]
    im.alpha_composite(Image.fromarray(np.round(a).astype(np.uint8), "RGBA"), (x, y))
    return im


def amp_face(raw):
    panel = LAYOUT["amp_head"]
    im = unlit_lamp(mended_badge(load(raw, "amp/on.png")))
    print_scales(im, panel, AMP_FACE_TOP)
    print_legends(im, panel["legends"])
    save("amp_png", im)
    save("amp_off_jpg", mended_badge(load(raw, "amp/off.png"), AMP_OFF_ORIGIN))


def amp_face_mends():
    """The mends of amp_face on the committed faces (no render needed): the
    nameplate, the dark lamp, and the Gain knob's top tick (drawn before ticks
    were kept below AMP_FACE_TOP) painted over with the panel edge beside it.
    Done once: a face whose lamp is drawn already is left alone."""
    im = Image.open(out_path("amp_png")).convert("RGBA")
    x, y, w, h = {c["id"]: c for c in LAYOUT["amp_head"]["controls"]}["power_lamp"]["rect"]
    centre = np.asarray(im)[y + h // 2, x + w // 2].astype(int)
    if centre[0] > centre[1] + 25:  # the dark red jewel is there
        print("  amp face mended already")
        return
    a = np.asarray(im).copy()
    a[726:746, 1075:1086] = a[726:746, 1062:1073]
    im = unlit_lamp(mended_badge(Image.fromarray(a, "RGBA")))
    save("amp_png", im)
    save("amp_off_jpg", mended_badge(Image.open(out_path("amp_off_jpg")), AMP_OFF_ORIGIN))


def amp_tick_mends():
    """print_scales's rule for legends on the committed face (no render needed): the
    12 o'clock tick under GATE, PRESENCE, DEPTH, BASS, MIDDLE, TREBLE and MASTER
    reached up to the letters; its rows up to the legend's box are painted over
    with the panel beside them (under the same letters). Done once: a tick whose
    top rows are panel already is left alone."""
    panel = LAYOUT["amp_head"]
    controls = {c["id"]: c for c in panel["controls"]}
    a = np.asarray(Image.open(out_path("amp_png")).convert("RGBA")).copy()
    mended = 0
    for s in panel["scales"]:
        if "ticks" not in s:
            continue
        x, y, w, h = controls[s["control"]]["rect"]
        cx, cy = int(x + w / 2), y + h / 2
        top = cy - s["radius"][1]
        for bx, by, bw, bh in legends_above(panel, cx, cy - s["radius"][0]):
            rows = slice(int(top), by + bh + 1)
            cols = slice(cx - 3, cx + 3)
            cream = (a[rows, cols, 0] > 150) & (a[rows, cols, 0].astype(int) - a[rows, cols, 2] > 25)
            if not cream.any():
                continue
            a[rows, cols] = a[rows, slice(cx + 6, cx + 12)]
            mended += 1
    if not mended:
        print("  amp ticks mended already")
        return
    save("amp_png", Image.fromarray(a, "RGBA"))


# The stomp and effects screens show a pedal from row 171 of its picture down and
# their screen buttons cover it down to row 200. The render's enclosure starts at
# row 36, so its top (jacks, edge, bevel: the first PEDAL_TOP_ROWS rows) is drawn
# PEDAL_TOP_DROP rows lower and the plain face below it is made anew down to the
# first row that stays as rendered (the lamp or the first legends under the title).
PEDAL_TOP_DROP = 170
PEDAL_TOP_ROWS = 100
PEDAL_FACE_FROM = {"vaz1": 423, "saffrel": 429, "delay": 435, "reverb": 415}


def lowered_top(im, kind):
    """The pedal with its top moved down. The new face between the top and
    PEDAL_FACE_FROM blends the render's shading from the row above to the row below
    and repeats the grain of its plain face (rows 100-170), so lettering that stood
    there is gone."""
    a = np.asarray(im.convert("RGBA")).astype(np.float64)
    drop, top, keep = PEDAL_TOP_DROP, PEDAL_TOP_ROWS, PEDAL_FACE_FROM[kind]
    out = a.copy()
    out[:drop] = 0
    out[drop:drop + top] = a[:top]
    above = a[top - 16:top].mean(axis=0)
    below = a[keep - 8:keep].mean(axis=0)
    plain = a[100:170]
    grain = plain - plain.mean(axis=0)
    n = keep - (drop + top)
    for i in range(n):
        w = (i + 1) / (n + 1)
        out[drop + top + i] = (1 - w) * above + w * below + grain[i % len(grain)]
    return Image.fromarray(np.clip(np.round(out), 0, 255).astype(np.uint8), "RGBA")


def pedal(raw, kind):
    panel = LAYOUT[f"pedal_{kind}"]
    im = lowered_top(load(raw, f"pedal_{kind}/face.png"), kind)
    print_legends(im, panel["legends"], kind)
    save(panel["picture"] + "_png", im)


def pedal_top(kind):
    """The same move on the committed picture (no render needed): the title is
    printed again at its place in panels.json. Done once: a picture whose top is
    lowered already is left alone."""
    panel = LAYOUT[f"pedal_{kind}"]
    im = Image.open(out_path(panel["picture"] + "_png")).convert("RGBA")
    if im.getpixel((200, 40))[3] == 0:
        print(f"  {kind}: top lowered already")
        return
    im = lowered_top(im, kind)
    print_legends(im, [lg for lg in panel["legends"] if lg["rect"][1] < PEDAL_FACE_FROM[kind]], kind)
    save(panel["picture"] + "_png", im)


def simple(raw, mapping):
    for name, rel in mapping.items():
        save(name, load(raw, rel))


def state_labels():
    """Switch state legends: the lit word in cream, the others dim."""
    dim = (120, 114, 98)

    def label(name, size, parts):
        w, h = size
        im = Image.new("RGBA", (w * 4, h * 4), (0, 0, 0, 0))
        fnt = font("700Bold", h * 4 * 0.86)
        gap = fnt.size * 0.9
        widths = [fnt.getlength(t) for t, _ in parts]
        total = sum(widths) + gap * (len(parts) - 1)
        x = (w * 4 - total) / 2
        d = ImageDraw.Draw(im)
        for (t, lit), tw in zip(parts, widths):
            if lit:
                glow = Image.new("RGBA", im.size, (0, 0, 0, 0))
                ImageDraw.Draw(glow).text((x, h * 4 * 0.04), t, font=fnt, fill=(255, 190, 110, 150))
                im.alpha_composite(glow.filter(ImageFilter.GaussianBlur(h * 0.5)))
            d.text((x, h * 4 * 0.04), t, font=fnt, fill=(*(CREAM if lit else dim), 255))
            x += tw + gap
        save(name, im.resize((w, h), Image.LANCZOS))

    label("l0_onfeedhI_png", (159, 17), [("LO", True), ("FEED", False), ("HI", False)])
    label("l0feedhI_on_png", (159, 17), [("LO", False), ("FEED", False), ("HI", True)])
    label("clean_lo_eq_off_png", (207, 21), [("CLEAN", False), ("LO EQ", False)])
    label("clean_lo_eq_on_png", (207, 21), [("CLEAN", False), ("LO EQ", True)])
    label("M45_off_png", (178, 17), [("M45", False)])
    label("M45_on_png", (178, 17), [("M45", True)])
    label("I_onbrightII_png", (140, 17), [("I", True), ("BRIGHT", False), ("II", False)])
    label("IbrightII_png", (140, 17), [("I", False), ("BRIGHT", False), ("II", False)])
    label("IbrightII_on_png", (140, 17), [("I", False), ("BRIGHT", False), ("II", True)])


def captions():
    def cap(name, size, text, colour=(200, 200, 200), weight="600SemiBold", tracking=0.08):
        w, h = size
        im = Image.new("RGBA", (w * 4, h * 4), (0, 0, 0, 0))
        fnt = font(weight, h * 4 * 0.72)
        while fnt.getlength(text) * (1 + tracking) > w * 4 * 0.96:
            fnt = font(weight, fnt.size * 0.95)
        tracked_text(im, (0, 0, w * 4, h * 4), text, fnt, colour, tracking)
        save(name, im.resize((w, h), Image.LANCZOS))

    cap("in_text_png", (27, 22), "In")
    cap("out_text_png", (61, 22), "Out")
    cap("speaker_mix_png", (219, 45), "SPEAKER MIX", CREAM, "700Bold", 0.18)


def fader_eq(raw):
    cap = load(raw, "fadercap_eq/plain.png")  # 48 x 48, centred
    frames = []
    top, bottom = 24, 283 - 24  # centre travel of the cap
    for i in range(127):
        f = Image.new("RGBA", (48, 283), (0, 0, 0, 0))
        cy = bottom - (bottom - top) * i / 126
        f.alpha_composite(cap, (0, int(round(cy - 24))))
        frames.append(f)
    save("EQ_slider_31_png", stack(frames))


def fader_mix(raw):
    frames = {False: [], True: []}
    track = supersampled((386, 61), lambda im, k: ImageDraw.Draw(im).rounded_rectangle(
        [20 * k, 26 * k, 366 * k, 35 * k], radius=4 * k, fill=(8, 8, 9, 255), outline=(70, 70, 72, 255), width=k))
    for hover in (False, True):
        cap = load(raw, f"fadercap_mix/{'hover' if hover else 'plain'}.png")  # 64 x 61
        for i in range(127):
            f = track.copy()
            # value 0 (frame 0) puts the cap at the right end; the fader runs right to left
            cx = 366 - 14 - (366 - 20 - 28) * i / 126
            f.alpha_composite(cap, (int(round(cx - 32)), 0))
            frames[hover].append(f)
    save("slider_mix_png", stack(frames[False]))
    save("slider_mix_hover_png", stack(frames[True]))


def eq_face(raw):
    panel = LAYOUT["eq_panel"]
    im = load(raw, "eq/face.png")
    d = ImageDraw.Draw(im)
    faders = [c for c in panel["controls"] if c["kind"] == "fader"]
    x0 = faders[0]["rect"][0] - 16
    x1 = faders[-1]["rect"][0] + 48 + 16
    for db in panel["scale_db"]:
        y = faders[0]["rect"][1] + 24 + (283 - 48) * (12 - db) / 24
        d.line([(x0, y), (x1, y)], fill=(*CREAM, 90 if db else 160), width=2 if db == 0 else 1)
    print_legends(im, panel["legends"])
    save("eq_jpg", im)


def cab_face(raw, kind):
    """The cabinet render with the grille cloth's weave and the speakers behind it
    showing through as darker discs."""
    im = load(raw, f"cab_{kind}/face.png")
    w, h = im.size
    a = np.asarray(im).astype(np.float64)
    ys, xs = np.mgrid[0:h, 0:w]
    shade = np.ones((h, w))
    half = w / 2
    for side in (0, 1):
        x0, x1 = side * half + 56, (side + 1) * half - 56
        cloth = (xs >= x0) & (xs < x1) & (ys >= 56) & (ys < h - 56)
        weave = 1.0 - 0.07 * ((xs // 2 + ys // 2) % 2) - 0.05 * (np.sin(xs * 0.9) * np.sin(ys * 0.9) > 0)
        cx = (x0 + x1) / 2
        speakers = np.ones((h, w))
        for cy in (0.29 * h, 0.71 * h):
            r = np.hypot(xs - cx, ys - cy)
            speakers *= 1.0 - 0.2 * np.clip((245 - r) / 40, 0, 1) + 0.05 * np.clip(1 - np.abs(r - 228) / 10, 0, 1)
            speakers *= 1.0 - 0.08 * np.clip((58 - r) / 14, 0, 1)
        tone = 0.72 if kind == "modern" else 0.6
        shade = np.where(cloth, shade * weave * speakers * tone, shade)
    a[:, :, :3] *= shade[:, :, None]
    im = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8), "RGBA")
    save("cab_jpg" if kind == "modern" else "cab2_jpg", im)


def shadows():
    """Soft shadows that the panels in front cast on the head."""
    def soft(size, rects, blur, alpha):
        im = Image.new("L", size, 0)
        d = ImageDraw.Draw(im)
        for r in rects:
            d.rounded_rectangle(r, radius=40, fill=alpha)
        im = im.filter(ImageFilter.GaussianBlur(blur))
        out = Image.new("RGBA", size, (0, 0, 0, 0))
        out.putalpha(im)
        return out

    # stomp/effects: pedals at x 604 and 1366 (590 wide), head at (551, 1021) 1458 x 718,
    # shown at 0.5710660 of the head picture; pedals reach down to y 1414
    s = 1458 / 2553
    sc = LAYOUT["screens"]["stomp"]
    amp = sc[2]["rect"]
    rects = []
    for p in sc[:2]:
        x, y, w, h = p["rect"]
        dx, dy = 18, 26  # light from the upper left
        rects.append([x - amp[0] + dx, y - amp[1] + dy, x - amp[0] + w + dx, y - amp[1] + h + dy])
    shade = soft((1458, 718), rects, 22, 150)
    # The head's nameplate lies in the gap between the pedals, its first letter
    # under the left one: deep shade over the gap keeps a cut name ("lor_Vane")
    # from showing.
    gap = [sc[0]["rect"][0] + sc[0]["rect"][2] - amp[0] - 40, 0, sc[1]["rect"][0] - amp[0] + 40, 318]
    deep = soft((1458, 718), [gap], 16, 252)
    shade.putalpha(ImageChops.lighter(shade.getchannel("A"), deep.getchannel("A")))
    save("shadow_amp_pedals_screen_png", shade)
    # cabinet screen: a gentle shade from the top edge of the cabinet picture
    im = Image.new("L", (1462, 721), 0)
    d = ImageDraw.Draw(im)
    for i in range(60):
        d.line([(0, 721 - i), (1462, 721 - i)], fill=int(90 * (1 - i / 60) ** 2))
    out = Image.new("RGBA", (1462, 721), (0, 0, 0, 0))
    out.putalpha(im)
    save("shadow_amp_cab_screen_png", out)
    # EQ screen: the EQ unit at (617, 488) over the head at (183, 665) shown 2194 wide
    sc = LAYOUT["screens"]["eq"]
    x, y, w, h = sc[0]["rect"]
    ax, ay = sc[1]["rect"][:2]
    save("shadow_amp_eq_screen_png", soft((2194, 1080), [[x - ax + 22, y - ay + 30, x - ax + w + 22, y - ay + h + 30]], 26, 170))


def check_svgs():
    """svg_icons.py writes the SVG icons straight into resources/art/svg; this step
    checks that every SVG the manifest names is there."""
    missing = [name for name, row in MANIFEST.items()
               if row["kind"] == "svg" and not os.path.isfile(os.path.join(ART, "svg", name[:-4] + ".svg"))]
    if missing:
        raise SystemExit("SVG icons missing (run svg_icons.py): " + ", ".join(missing))


RECIPES = {}


def recipe(name):
    def deco(fn):
        RECIPES[name] = fn
        return fn
    return deco


def main():
    raw = sys.argv[1]
    wanted = sys.argv[2:]
    import flat
    steps = {
        "knob:amp": lambda: knob(raw, "amp"),
        "knob:pedal": lambda: knob(raw, "pedal"),
        "knob:small": lambda: knob(raw, "small"),
        "knob:zolt": lambda: knob(raw, "zolt"),
        "amp_face": lambda: amp_face(raw),
        "amp_face_mends": amp_face_mends,
        "amp_tick_mends": amp_tick_mends,
        "pedal:vaz1": lambda: pedal(raw, "vaz1"),
        "pedal:saffrel": lambda: pedal(raw, "saffrel"),
        "pedal:delay": lambda: pedal(raw, "delay"),
        "pedal:reverb": lambda: pedal(raw, "reverb"),
        "pedal_top": lambda: [pedal_top(k) for k in ("vaz1", "saffrel", "delay", "reverb")],
        "switch:power": lambda: simple(raw, {f"amp_switch_power_{s}_png": f"switch_power/{s}.png" for s in ("up", "down", "center")}),
        "switch:mini": lambda: simple(raw, {f"amp_switch_{s}_png": f"switch_mini/{s}.png" for s in ("left", "center", "right")}),
        "switch:pedal": lambda: simple(raw, {f"pedal_switch_{s}_png": f"switch_pedal/{s}.png" for s in ("up", "down", "up_disabled", "down_disabled")}),
        "switch:slide": lambda: simple(raw, {"ultra_quality_switch_on_png": "slide/on.png", "ultra_quality_switch_off_png": "slide/off.png"}),
        "footswitch": lambda: simple(raw, {"pedal_button_off_png": "footswitch/off.png", "pedal_button_on_png": "footswitch/on.png"}),
        "lamp:amp": lambda: simple(raw, {"amp_led_on_png": "lamp_amp/on.png"}),
        "lamp:pedal": lambda: simple(raw, {"pedal_led_on_png": "lamp_pedal/on.png"}),
        "eqbutton": lambda: simple(raw, {f"eq_button_{p}_lamp_{l}_png": f"eqbutton/{p}_{l}.png" for p in ("in", "out") for l in ("on", "off")}),
        "eq_face": lambda: eq_face(raw),
        "fader:eq": lambda: fader_eq(raw),
        "fader:mix": lambda: fader_mix(raw),
        "cab:modern": lambda: cab_face(raw, "modern"),
        "cab:vintage": lambda: cab_face(raw, "vintage"),
        "strip:preamp": lambda: simple(raw, {"cab_amp_background_jpg": "strip_preamp/face.png"}),
        "strip:pedals": lambda: simple(raw, {"cab_pedals_screen_png": "strip_pedals/face.png"}),
        "strip:eq": lambda: simple(raw, {"cab_eq_screen_png": "strip_eq/face.png"}),
        "legend:state": state_labels,
        "legend:caption": captions,
        "shadow": shadows,
        "svg": check_svgs,
        "flat": lambda: flat.all_flat(save),
        "flat:zolt": lambda: flat.zolt(save),
        "tuner": lambda: flat.tuner(save),
        "mic": lambda: __import__("mics_post").all_mics(raw, save, load, stack),
    }
    if wanted == ["all"]:
        wanted = list(steps)
    for w in wanted:
        key = w if w in steps else w.split(":")[0]
        if key not in steps:
            raise SystemExit(f"unknown step {w}")
        print("post:", w)
        steps[key]()


if __name__ == "__main__":
    main()
