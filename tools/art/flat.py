"""Flat pictures drawn in 2D: header and strip backgrounds, fader handles, the
microphone grid, popup and list backgrounds, the ZOLT logo, the tuner display and
its LEDs and note names, and small icons. Every one is drawn at four times its size
and reduced, so edges are smooth."""
import math
import os

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONTS = os.environ.get("ART_FONTS", os.path.join(HERE, "cache", "fonts"))
CREAM = (233, 222, 190)
SS = 4


def font(weight, size):
    return ImageFont.truetype(os.path.join(FONTS, f"Montserrat_{weight}.ttf"), max(1, int(round(size))))


def canvas(w, h, fill=(0, 0, 0, 0)):
    return Image.new("RGBA", (w * SS, h * SS), fill)


def done(im, w, h):
    return im.resize((w, h), Image.LANCZOS)


def vgradient(w, h, top, bottom):
    a = np.linspace(0, 1, h)[:, None, None]
    arr = (np.array(top)[None, None, :] * (1 - a) + np.array(bottom)[None, None, :] * a)
    arr = np.repeat(arr, w, axis=1).astype(np.uint8)
    return Image.fromarray(arr, "RGBA" if len(top) == 4 else "RGB").convert("RGBA")


def paste_gradient(im, box, top, bottom, shape="rounded", radius=0):
    """Pastes a vertical gradient into `box` (x, y, w, h) of `im`, cut to a shape."""
    x, y, w, h = box
    g = vgradient(w, h, top, bottom)
    m = Image.new("L", g.size, 0)
    if shape == "rounded":
        ImageDraw.Draw(m).rounded_rectangle([0, 0, w - 1, h - 1], radius=radius, fill=255)
    elif shape == "ellipse":
        ImageDraw.Draw(m).ellipse([0, 0, w - 1, h - 1], fill=255)
    elif shape == "bowl":
        ImageDraw.Draw(m).ellipse([0, -h, w - 1, h], fill=255)
    im.paste(g, (x, y), m)


def noise(w, h, amount, seed=1):
    rng = np.random.default_rng(seed)
    n = rng.normal(0, amount, (h, w))
    return n


def brushed(w, h, base, amount=6.0, seed=3):
    """Dark brushed metal: horizontal streaks."""
    rng = np.random.default_rng(seed)
    streak = rng.normal(0, 1, (h, 1)) * amount + rng.normal(0, amount * 0.4, (h, w))
    streak = np.cumsum(rng.normal(0, 0.05, (h, w)), axis=1) * 0 + streak
    arr = np.clip(np.array(base)[None, None, :3] + streak[:, :, None], 0, 255).astype(np.uint8)
    im = Image.fromarray(arr, "RGB").convert("RGBA")
    return im


def text_centre(d, box, text, fnt, fill, tracking=0.0):
    x, y, w, h = box
    adv = [fnt.getlength(c) for c in text]
    total = sum(adv) + tracking * fnt.size * (len(text) - 1)
    asc, desc = fnt.getmetrics()
    cx = x + (w - total) / 2
    top = y + (h - (asc + desc)) / 2 + desc * 0.35
    for c, a in zip(text, adv):
        d.text((cx, top), c, font=fnt, fill=fill)
        cx += a + tracking * fnt.size


# ---------------------------------------------------------------- editor strips
def top_bar():
    w, h = 2560, 104
    im = vgradient(w, h, (30, 30, 33), (16, 16, 18))
    arr = np.asarray(im).astype(np.float32)
    arr[:, :, :3] += noise(w, h, 1.2)[:, :, None]
    im = Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8), "RGBA")
    d = ImageDraw.Draw(im)
    d.line([(0, h - 2), (w, h - 2)], fill=(52, 52, 56, 255), width=1)
    d.line([(0, h - 1), (w, h - 1)], fill=(6, 6, 7, 255), width=1)
    d.line([(0, 0), (w, 0)], fill=(48, 48, 52, 255), width=1)
    return im


def handle(hover):
    w = h = 54

    def draw(im, k):
        d = ImageDraw.Draw(im)
        # soft drop shadow
        sh = Image.new("RGBA", im.size, (0, 0, 0, 0))
        ImageDraw.Draw(sh).rounded_rectangle([10 * k, 12 * k, 48 * k, 50 * k], radius=8 * k, fill=(0, 0, 0, 150))
        im.alpha_composite(sh.filter(ImageFilter.GaussianBlur(3 * k)))
        top = (92, 92, 96) if not hover else (125, 125, 130)
        paste_gradient(im, (8 * k, 8 * k, 38 * k, 38 * k), (*top, 255), (38, 38, 41, 255), radius=8 * k)
        d.rounded_rectangle([8 * k, 8 * k, 46 * k, 46 * k], radius=8 * k, outline=(18, 18, 20, 255), width=k)
        for i in (-6, 0, 6):
            d.line([(27 * k + i * k, 17 * k), (27 * k + i * k, 37 * k)], fill=(20, 20, 22, 255), width=2 * k)
            d.line([(28 * k + i * k, 17 * k), (28 * k + i * k, 37 * k)], fill=(140, 140, 145, 120), width=k)
        if hover:
            d.rounded_rectangle([8 * k, 8 * k, 46 * k, 46 * k], radius=8 * k, outline=(*CREAM, 200), width=2 * k)
    im = canvas(w, h)
    draw(im, SS)
    return done(im, w, h)


def slider_background():
    w, h = 345, 26
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    d.rounded_rectangle([0, 0, w * k - 1, h * k - 1], radius=6 * k, fill=(10, 10, 11, 255), outline=(58, 58, 62, 255), width=k)
    d.rounded_rectangle([k * 2, k * 2, w * k - 1 - 2 * k, h * k // 2], radius=5 * k, fill=(22, 22, 24, 255))
    return done(im, w, h)


# ---------------------------------------------------------------- cabinet screen
def speaker():
    """Speaker seen from above: the basket's rim and the cone's edge, behind the
    microphone."""
    w, h = 348, 122
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    d.rounded_rectangle([10 * k, 40 * k, 338 * k, 112 * k], radius=10 * k, fill=(26, 26, 28, 255))
    paste_gradient(im, (24 * k, 44 * k, 300 * k, 60 * k), (70, 70, 74, 255), (20, 20, 22, 255), shape="bowl")
    d.rectangle([22 * k, 38 * k, 326 * k, 46 * k], fill=(120, 120, 124, 255))
    d.rectangle([22 * k, 38 * k, 326 * k, 40 * k], fill=(190, 190, 195, 255))
    d.ellipse([150 * k, 46 * k, 198 * k, 70 * k], fill=(12, 12, 13, 255))
    return done(im, w, h)


def grid():
    w, h = 171, 135
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    d.rounded_rectangle([0, 0, w * k - 1, h * k - 1], radius=8 * k, fill=(14, 14, 15, 230), outline=(70, 70, 74, 255), width=k)
    x0, y0, x1, y1 = 14, 12, 157, 123
    for i in range(9):
        x = x0 + (x1 - x0) * i / 8
        y = y0 + (y1 - y0) * i / 8
        col = (70, 70, 74, 255) if i not in (0, 8) else (95, 95, 100, 255)
        d.line([(x * k, y0 * k), (x * k, y1 * k)], fill=col, width=k)
        d.line([(x0 * k, y * k), (x1 * k, y * k)], fill=col, width=k)
    return done(im, w, h)


def dot():
    w = h = 34
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    glow = Image.new("RGBA", im.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse([5 * k, 5 * k, 29 * k, 29 * k], fill=(255, 170, 40, 160))
    im.alpha_composite(glow.filter(ImageFilter.GaussianBlur(3 * k)))
    d.ellipse([9 * k, 9 * k, 25 * k, 25 * k], fill=(255, 190, 80, 255))
    # the angle mark: a short line from the centre to the top
    d.line([(17 * k, 17 * k), (17 * k, 6 * k)], fill=(255, 225, 160, 255), width=2 * k)
    return done(im, w, h)


def popup_background():
    w, h = 370, 207
    im = vgradient(w, h, (44, 44, 47, 255), (32, 32, 35, 255))
    return im


def mic_dropdown():
    w, h = 372, 55
    im = canvas(w, h)
    k = SS
    paste_gradient(im, (0, 0, w * k, h * k), (40, 40, 43, 255), (24, 24, 26, 255), radius=10 * k)
    ImageDraw.Draw(im).rounded_rectangle([0, 0, w * k - 1, h * k - 1], radius=10 * k, outline=(74, 74, 78, 255), width=k)
    return done(im, w, h)


def zolt_logo():
    """The wordmark alone: the cabinet screen sets its subtitle "SPEAKER DYNAMICS"
    from the font in the row below it (rows 76 to 100), where a small window still
    shows it at a legible size."""
    w, h = 266, 108
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    fnt = font("900Black", 64 * k)
    text_centre(d, (0, 0, w * k, 80 * k), "ZOLT", fnt, (*CREAM, 255), 0.12)
    return done(im, w, h)


def amount_background():
    w, h = 304, 251
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    cx, cy = 130, 140  # the knob's centre in this picture: the knob sits at (20, 29), 220 x 222
    r = 108
    d.ellipse([(cx - r) * k, (cy - r) * k, (cx + r) * k, (cy + r) * k], fill=(16, 16, 17, 255), outline=(60, 60, 64, 255), width=2 * k)
    for i in range(31):
        a = math.radians(-150 + 300 * i / 30)
        big = i % 5 == 0
        r0, r1 = (88, 101) if big else (92, 99)
        d.line([((cx + r0 * math.sin(a)) * k, (cy - r0 * math.cos(a)) * k),
                ((cx + r1 * math.sin(a)) * k, (cy - r1 * math.cos(a)) * k)],
               fill=(*CREAM, 255 if big else 150), width=(3 if big else 2) * k)
    # The scale's ends "0" and "150" (centred at x 18 and 262, in the row 222 to 242)
    # are set by the cabinet screen from the font, legible in a small window.
    return done(im, w, h)


# ---------------------------------------------------------------- core pictures
def settings_logo():
    """The maker's mark in the top-left corner of a transparent frame: popups draw
    the whole frame at their top-left corner, so the mark keeps clear of their text."""
    w, h = 184, 200
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    scale, x0, y0 = 0.4, 14, 14

    def at(x, y):
        return ((x0 + scale * x) * k, (y0 + scale * y) * k)

    d.rounded_rectangle([*at(8, 8), *at(176, 192)], radius=30 * scale * k, outline=(*CREAM, 255),
                        width=max(1, int(round(6 * scale * k))))
    text_centre(d, (at(0, 30)[0], at(0, 30)[1], w * scale * k, 110 * scale * k), "K",
                font("900Black", 110 * scale * k), (*CREAM, 255))
    text_centre(d, (at(0, 140)[0], at(0, 140)[1], w * scale * k, 30 * scale * k), "KASTOL",
                font("700Bold", 20 * scale * k), (*CREAM, 255), 0.25)
    return done(im, w, h)


def main_menu_icon():
    w = h = 96
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    for i, (x, y) in enumerate(((14, 14), (52, 14), (14, 52), (52, 52))):
        d.rounded_rectangle([x * k, y * k, (x + 30) * k, (y + 30) * k], radius=6 * k,
                            fill=(200, 200, 200, 255) if i != 3 else (248, 13, 27, 255))
    return done(im, w, h)


def info_icon():
    w = h = 48
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    d.ellipse([3 * k, 3 * k, 45 * k, 45 * k], outline=(200, 200, 200, 255), width=3 * k)
    d.ellipse([21 * k, 11 * k, 27 * k, 17 * k], fill=(200, 200, 200, 255))
    d.rounded_rectangle([21 * k, 21 * k, 27 * k, 37 * k], radius=2 * k, fill=(200, 200, 200, 255))
    return done(im, w, h)


def metronome_picture(state):
    w, h = 93, 100
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    col = (200, 200, 200, 255) if state == "off" else (*CREAM, 255)
    d.polygon([(30 * k, 10 * k), (63 * k, 10 * k), (80 * k, 92 * k), (13 * k, 92 * k)], outline=col, width=4 * k)
    d.line([(14 * k, 74 * k), (79 * k, 74 * k)], fill=col, width=4 * k)
    a = {"off": 0, "on": -22, "right": 22}[state]
    bx, by = 46.5, 74
    tx, ty = bx + 60 * math.sin(math.radians(a)), by - 60 * math.cos(math.radians(a))
    d.line([(bx * k, by * k), (tx * k, ty * k)], fill=(248, 13, 27, 255) if state != "off" else col, width=4 * k)
    d.rectangle([((bx + tx) / 2 - 6) * k, ((by + ty) / 2 - 4) * k, ((bx + tx) / 2 + 6) * k, ((by + ty) / 2 + 4) * k], fill=col)
    return done(im, w, h)


def metronome_handle(hover):
    w = h = 64
    im = canvas(w, h)
    d = ImageDraw.Draw(im)
    k = SS
    sh = Image.new("RGBA", im.size, (0, 0, 0, 0))
    ImageDraw.Draw(sh).ellipse([10 * k, 12 * k, 58 * k, 60 * k], fill=(0, 0, 0, 160))
    im.alpha_composite(sh.filter(ImageFilter.GaussianBlur(3 * k)))
    paste_gradient(im, (8 * k, 8 * k, 48 * k, 48 * k), (150, 150, 155, 255) if hover else (110, 110, 115, 255),
                   (40, 40, 43, 255), shape="ellipse")
    d.ellipse([8 * k, 8 * k, 56 * k, 56 * k], outline=(*CREAM, 220) if hover else (20, 20, 22, 255), width=2 * k)
    return done(im, w, h)


# ---------------------------------------------------------------- tuner
TUNER_INK = (178, 166, 145)


# Where the tuner window draws over its background, in the background's own pixels
# before it is stretched: the window fits the picture into a box 1200 x 327 of its
# 1200 x 362, so the picture is drawn at that shape and stretched at the end.
TUNER_DESIGN = (1200, 327)
TUNER_DISPLAY = (13.5, 13.7, 1173.0, 299.35)  # x, y, w, h of the LED area
TUNER_LEDS = [(0.093, 0.614, 0.043, 0.114), (0.129, 0.580, 0.046, 0.107), (0.168, 0.550, 0.047, 0.105),
              (0.207, 0.526, 0.047, 0.101), (0.246, 0.507, 0.046, 0.098), (0.285, 0.489, 0.046, 0.097),
              (0.324, 0.477, 0.046, 0.094), (0.364, 0.468, 0.044, 0.091), (0.403, 0.462, 0.045, 0.088),
              (0.442, 0.459, 0.045, 0.086), (0.481, 0.459, 0.044, 0.083), (0.520, 0.459, 0.045, 0.086),
              (0.559, 0.462, 0.044, 0.088), (0.598, 0.468, 0.045, 0.091), (0.637, 0.477, 0.045, 0.094),
              (0.675, 0.489, 0.046, 0.097), (0.714, 0.507, 0.046, 0.098), (0.753, 0.526, 0.045, 0.101),
              (0.791, 0.550, 0.046, 0.105), (0.830, 0.580, 0.046, 0.107), (0.870, 0.611, 0.043, 0.114)]


def music_font(size):
    return ImageFont.truetype(os.path.join(HERE, "..", "..", "resources", "fonts", "noto", "NotoMusic-Regular.ttf"),
                              max(1, int(round(size))))


def tuner_background():
    """The display behind the LED arc: a dark panel, a cents scale over the arc
    (-50 to +50, a tick per LED), flat and sharp at its ends. The caption of the
    reference pitch ("REFERENCE A4") is the window's: it sets it from the font, at
    a legible size where the display is small."""
    w, h = TUNER_DESIGN
    k = SS
    im = Image.new("RGBA", (w * k, h * k), (9, 9, 10, 255))
    paste_gradient(im, (4 * k, 4 * k, (w - 8) * k, (h - 8) * k), (25, 25, 28, 255), (12, 12, 13, 255),
                   radius=24 * k)
    d = ImageDraw.Draw(im)
    d.rounded_rectangle([4 * k, 4 * k, (w - 5) * k, (h - 5) * k], radius=24 * k, outline=(56, 56, 60, 255), width=3 * k)

    dx, dy, dw, dh = TUNER_DISPLAY
    centres = [(dx + (fx + fw / 2) * dw, dy + (fy + fh / 2) * dh) for fx, fy, fw, fh in TUNER_LEDS]
    ink = (*TUNER_INK, 255)
    dim = (*TUNER_INK, 150)
    small = font("600SemiBold", 15 * k)
    for i, (cx, cy) in enumerate(centres):
        a = centres[max(0, i - 1)]
        b = centres[min(20, i + 1)]
        tx, ty = b[0] - a[0], b[1] - a[1]
        length = math.hypot(tx, ty)
        nx, ny = ty / length, -tx / length  # the outward normal of the arc
        major = i % 5 == 0
        r0, r1 = 30, 30 + (14 if major else 7)
        d.line([((cx + nx * r0) * k, (cy + ny * r0) * k), ((cx + nx * r1) * k, (cy + ny * r1) * k)],
               fill=ink if major else dim, width=(3 if major else 2) * k)
        if major:
            label = {0: "-50", 5: "-25", 10: "0", 15: "+25", 20: "+50"}[i]
            lx, ly = cx + nx * (r1 + 16), cy + ny * (r1 + 16)
            text_centre(d, ((lx - 40) * k, (ly - 10) * k, 80 * k, 20 * k), label, small, ink)
    text_centre(d, ((centres[10][0] - 60) * k, (centres[10][1] - 96) * k, 120 * k, 16 * k), "CENTS",
                font("600SemiBold", 12 * k), dim, 0.25)

    flat_x, flat_y = centres[0][0] - 62, centres[0][1] - 4
    sharp_x, sharp_y = centres[20][0] + 62, centres[20][1] - 4
    # the flat glyph is drawn smaller than the sharp in the music font
    for glyph, size, (x, y) in (("\u266d", 60, (flat_x, flat_y)), ("\u266f", 44, (sharp_x, sharp_y))):
        glyphs = music_font(size * k)
        box = d.textbbox((0, 0), glyph, font=glyphs)
        d.text((x * k - (box[0] + box[2]) / 2, y * k - (box[1] + box[3]) / 2), glyph, font=glyphs, fill=ink)

    im = im.resize((w, h), Image.LANCZOS)
    return im.resize((1200, 362), Image.LANCZOS)


def tuner(save):
    save("tuner_bg_jpg", tuner_background())

    # LED strips: four frames from dark to fully lit, green at the centre, amber off-centre
    sizes = {-10: (100, 77), -9: (107, 72), -8: (110, 71), -7: (110, 68), -6: (108, 66), -5: (108, 65),
             -4: (108, 63), -3: (104, 61), -2: (105, 59), -1: (105, 58), 0: (104, 56), 1: (105, 58),
             2: (104, 59), 3: (105, 61), 4: (105, 63), 5: (108, 65), 6: (108, 66), 7: (105, 68),
             8: (109, 71), 9: (109, 72), 10: (100, 77)}
    for i, (fw, fh) in sizes.items():
        colour = (60, 235, 120) if i == 0 else ((255, 190, 40) if abs(i) < 5 else (255, 70, 40))
        frames = []
        for level in range(4):
            im = canvas(fw, fh)
            dd = ImageDraw.Draw(im)
            k = SS
            cx, cy = fw / 2, fh / 2
            # each LED leans along the arc: a capsule tilted by its position
            ang = i * 4.5
            capsule = Image.new("RGBA", (fw * k, fh * k), (0, 0, 0, 0))
            cd = ImageDraw.Draw(capsule)
            lw, lh = 16, fh * 0.62
            f = level / 3
            body = tuple(int(20 + (c - 20) * (0.15 + 0.85 * f)) for c in colour)
            if level:
                glow = Image.new("RGBA", capsule.size, (0, 0, 0, 0))
                ImageDraw.Draw(glow).rounded_rectangle([(cx - lw) * k, (cy - lh / 2 - 6) * k, (cx + lw) * k, (cy + lh / 2 + 6) * k],
                                                       radius=lw * k, fill=(*colour, int(140 * f)))
                capsule.alpha_composite(glow.filter(ImageFilter.GaussianBlur(7 * k)))
            cd.rounded_rectangle([(cx - lw / 2) * k, (cy - lh / 2) * k, (cx + lw / 2) * k, (cy + lh / 2) * k],
                                 radius=lw / 2 * k, fill=(*body, 255), outline=(8, 8, 8, 255), width=k)
            capsule = capsule.rotate(-ang, resample=Image.BICUBIC, center=(cx * k, cy * k))
            im.alpha_composite(capsule)
            frames.append(done(im, fw, fh))
        sheet = Image.new("RGBA", (fw, fh * 4), (0, 0, 0, 0))
        for j, fr in enumerate(frames):
            sheet.paste(fr, (0, j * fh))
        name = f"Led_{'n' if i < 0 else ''}{abs(i)}_{fw}x{fh}px_png"
        save(name, sheet)

    # note names: the tuner puts a note picture's left edge 0.3 of its width left of
    # the display's centre, and the 0-cent mark (the middle LED) lies 0.039 of that
    # width right of the centre; the letter is centred over the mark, a sharp sign
    # follows it
    letter_centre = 0.339
    for note in ("E", "F", "Fsharp", "G", "Gsharp", "A", "Asharp", "B", "C", "Csharp", "D", "Dsharp"):
        nw, nh = 166, 112
        im = canvas(nw, nh)
        dd = ImageDraw.Draw(im)
        k = SS
        letter = note[0]
        fnt = font("800ExtraBold", 100 * k)
        cx = nw * k * letter_centre
        dd.text((cx - fnt.getlength(letter) / 2, 2 * k), letter, font=fnt, fill=(*TUNER_INK, 255))
        if "sharp" in note:
            dd.text((cx + fnt.getlength(letter) / 2 - 4 * k, 4 * k), "#", font=font("700Bold", 48 * k), fill=(*TUNER_INK, 255))
        save(f"{note}_png", done(im, nw, nh))

    # small pictures
    def arrow():
        im = canvas(56, 64)
        k = SS
        ImageDraw.Draw(im).polygon([(28 * k, 4 * k), (52 * k, 60 * k), (4 * k, 60 * k)], fill=(230, 40, 35, 255))
        return done(im, 56, 64)
    save("Arrow_red_56x64_png", arrow())

    def cross(size, col=(200, 200, 200, 255)):
        im = canvas(size, size)
        k = SS
        dd = ImageDraw.Draw(im)
        dd.ellipse([2 * k, 2 * k, (size - 2) * k, (size - 2) * k], fill=(40, 40, 43, 255), outline=(90, 90, 95, 255), width=2 * k)
        m = size * 0.32
        dd.line([(m * k, m * k), ((size - m) * k, (size - m) * k)], fill=col, width=4 * k)
        dd.line([((size - m) * k, m * k), (m * k, (size - m) * k)], fill=col, width=4 * k)
        return done(im, size, size)
    save("Delete_button_51x51_png", cross(51))

    def chevron(w, h, down=True, double=False):
        im = canvas(w, h)
        k = SS
        dd = ImageDraw.Draw(im)
        pts = [(4, 5), (w / 2, h - 5), (w - 4, 5)] if down else [(4, h - 5), (w / 2, 5), (w - 4, h - 5)]
        if double:
            dd.line([(x * k, (y / 2) * k) for x, y in [(4, h - 3), (w / 2, 2), (w - 4, h - 3)]], fill=(200, 200, 200, 255), width=3 * k)
            dd.line([(x * k, (h / 2 + y / 2) * k) for x, y in [(4, 3), (w / 2, h - 2), (w - 4, 3)]], fill=(200, 200, 200, 255), width=3 * k)
        else:
            dd.line([(x * k, y * k) for x, y in pts], fill=(200, 200, 200, 255), width=3 * k)
        return done(im, w, h)
    save("Dropdown_arrow_24x18_png", chevron(24, 18))
    save("Updown_arrow_24x18_png", chevron(24, 18, double=True))

    sheet = Image.new("RGBA", (198, 154), (0, 0, 0, 0))
    for j, on in enumerate((False, True)):
        im = canvas(198, 77)
        k = SS
        dd = ImageDraw.Draw(im)
        dd.rounded_rectangle([2 * k, 2 * k, 196 * k, 75 * k], radius=14 * k,
                             fill=(150, 30, 28, 255) if on else (36, 36, 39, 255), outline=(90, 90, 95, 255), width=2 * k)
        text_centre(dd, (0, 0, 198 * k, 77 * k), "MUTE", font("700Bold", 30 * k), (*((240, 235, 225) if on else TUNER_INK), 255), 0.15)
        sheet.paste(done(im, 198, 77), (0, j * 77))
    save("Mute_button_198x77px_png", sheet)

    for direction in ("up", "down"):
        for state, col in (("normal", (160, 160, 165)), ("hover", (220, 220, 225)), ("down", (255, 255, 255))):
            im = canvas(48, 48)
            k = SS
            dd = ImageDraw.Draw(im)
            if state != "normal":
                dd.ellipse([2 * k, 2 * k, 46 * k, 46 * k], fill=(255, 255, 255, 40 if state == "hover" else 70))
            pts = [(9, 32), (24, 15), (39, 32)] if direction == "up" else [(9, 16), (24, 33), (39, 16)]
            dd.line([(x * k, y * k) for x, y in pts], fill=(*col, 255), width=6 * k, joint="curve")
            save(f"finetune_{direction}_{state}_png", done(im, 48, 48))

    for on in (False, True):
        im = canvas(64, 64)
        k = SS
        dd = ImageDraw.Draw(im)
        col = (*CREAM, 255) if on else (200, 200, 200, 255)
        dd.arc([8 * k, 14 * k, 56 * k, 62 * k], 200, 340, fill=col, width=4 * k)
        dd.line([(32 * k, 38 * k), (44 * k, 22 * k)], fill=(248, 13, 27, 255) if on else col, width=4 * k)
        save(f"tuner_button_{'on' if on else 'off'}_png", done(im, 64, 64))


def eq_lamp():
    """The EQ unit's power lamp lit: a small amber lens with its glow on the panel."""
    w, h = 187, 153
    im = canvas(w, h)
    k = SS
    cx, cy = w / 2, h / 2
    glow = Image.new("RGBA", im.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).ellipse([(cx - 40) * k, (cy - 34) * k, (cx + 40) * k, (cy + 34) * k], fill=(255, 150, 40, 150))
    im.alpha_composite(glow.filter(ImageFilter.GaussianBlur(18 * k)))
    d = ImageDraw.Draw(im)
    d.ellipse([(cx - 15) * k, (cy - 15) * k, (cx + 15) * k, (cy + 15) * k], fill=(255, 170, 60, 255))
    core = Image.new("RGBA", im.size, (0, 0, 0, 0))
    ImageDraw.Draw(core).ellipse([(cx - 9) * k, (cy - 11) * k, (cx + 5) * k, (cy + 3) * k], fill=(255, 240, 200, 230))
    im.alpha_composite(core.filter(ImageFilter.GaussianBlur(3 * k)))
    return done(im, w, h)


def zolt(save):
    save("ZOLT_logo_png", zolt_logo())
    save("amount_knob_background_png", amount_background())


def all_flat(save):
    save("eq_led_power_on_png", eq_lamp())
    save("top_bar_bg_png", top_bar())
    save("handle_slider_png", handle(False))
    save("handle_slider_select_png", handle(True))
    save("slider_background_png", slider_background())
    save("speaker_png", speaker())
    save("grid_png", grid())
    save("dot_png", dot())
    save("popup_background_png", popup_background())
    save("mic_dropdown_bg_png", mic_dropdown())
    zolt(save)
    save("Settings_Logo_png", settings_logo())
    save("MainMenu_Icon_png", main_menu_icon())
    save("info_png", info_icon())
    save("metronome_button_off_png", metronome_picture("off"))
    save("metronome_button_on_png", metronome_picture("on"))
    save("metronome_active_right_png", metronome_picture("right"))
    save("FaderHandle_metronome_png", metronome_handle(False))
    save("FaderHandle_metronome_hover_png", metronome_handle(True))
