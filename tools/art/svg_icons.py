#!/usr/bin/python3
"""Writes the editor's flat icons as SVG files into resources/art/svg/. Each icon is a
short piece of SVG markup written out below; the states of a button (off, hover,
on) differ only in colour, so one drawing serves all of them."""
import os
import re

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "resources", "art", "svg")

GREY = "#B4B4B4"     # idle
LIGHT = "#E6E6E6"    # hovered
CREAM = "#E9DEBE"    # on / selected
RED = "#F80D1B"
DARK = "#252525"


FONTS = os.environ.get("ART_FONTS", os.path.join(HERE, "cache", "fonts"))
WEIGHTS = {"500": "500Medium", "700": "700Bold", "800": "800ExtraBold"}
_fonts = {}


def outline(text, weight, size, x, y, anchor="start", spacing=0.0, fill="#FFFFFF"):
    """Text as an SVG path in Montserrat (so the drawing needs no installed font):
    baseline at y, starting at x (anchor start) or centred on it (anchor middle)."""
    if weight not in _fonts:
        _fonts[weight] = TTFont(os.path.join(FONTS, f"Montserrat_{WEIGHTS[weight]}.ttf"))
    font = _fonts[weight]
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = size / font["head"].unitsPerEm
    names = [cmap[ord(c)] for c in text]
    advance = sum(glyphs[n].width for n in names) * scale + spacing * (len(text) - 1)
    pen = SVGPathPen(glyphs, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
    cx = x - advance / 2 if anchor == "middle" else x
    for n in names:
        glyphs[n].draw(TransformPen(pen, (scale, 0, 0, -scale, cx, y)))
        cx += glyphs[n].width * scale + spacing
    return f'<path fill="{fill}" d="{pen.getCommands()}"/>'


_TEXT = re.compile(r'<text x="([0-9.]+)" y="([0-9.]+)"( text-anchor="middle")? font-family="[^"]*" font-weight="(\d+)" '
                   r'font-size="([0-9.]+)"(?: letter-spacing="([0-9.]+)")? fill="([^"]+)">([^<]*)</text>')


def outlined(body):
    """Replaces every simple <text> element of a drawing by its outline."""
    return _TEXT.sub(lambda m: outline(m.group(8), m.group(4), float(m.group(5)), float(m.group(1)), float(m.group(2)),
                                       "middle" if m.group(3) else "start", float(m.group(6) or 0), m.group(7)), body)


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
            f'{outlined(body)}\n</svg>\n')


def write(name, text):
    with open(os.path.join(OUT, name + ".svg"), "w") as f:
        f.write(text)


def stroke(c, w=3):
    return f'fill="none" stroke="{c}" stroke-width="{w}" stroke-linecap="round" stroke-linejoin="round"'


# ------------------------------------------------------------ screen buttons (130 x 130)
def nav(body_fn, on):
    bg = "#2C2C2F" if on else "#1B1B1D"
    edge = CREAM if on else "#3A3A3E"
    c = CREAM if on else GREY
    return svg(130, 130, f'<rect x="3" y="3" width="124" height="124" rx="14" fill="{bg}" stroke="{edge}" stroke-width="3"/>\n'
               + body_fn(c))


NAV = {
    "pedals": lambda c: (f'<rect x="30" y="28" width="30" height="74" rx="6" {stroke(c)}/>'
                         f'<rect x="70" y="28" width="30" height="74" rx="6" {stroke(c)}/>'
                         f'<circle cx="45" cy="44" r="5" fill="{c}"/><circle cx="85" cy="44" r="5" fill="{c}"/>'
                         f'<circle cx="45" cy="86" r="7" {stroke(c)}/><circle cx="85" cy="86" r="7" {stroke(c)}/>'),
    "amp": lambda c: (f'<rect x="20" y="36" width="90" height="58" rx="6" {stroke(c)}/>'
                      f'<line x1="20" y1="72" x2="110" y2="72" {stroke(c)}/>'
                      + "".join(f'<circle cx="{x}" cy="83" r="4" fill="{c}"/>' for x in (36, 52, 68, 84, 98))
                      + f'<path d="M50 36 v-8 h30 v8" {stroke(c)}/>'),
    "cab": lambda c: (f'<rect x="24" y="22" width="82" height="86" rx="6" {stroke(c)}/>'
                      f'<circle cx="49" cy="48" r="14" {stroke(c)}/><circle cx="81" cy="48" r="14" {stroke(c)}/>'
                      f'<circle cx="49" cy="82" r="14" {stroke(c)}/><circle cx="81" cy="82" r="14" {stroke(c)}/>'),
    "eq": lambda c: "".join(f'<line x1="{x}" y1="26" x2="{x}" y2="104" {stroke(c, 2)}/>'
                            f'<rect x="{x - 7}" y="{y}" width="14" height="10" rx="2" fill="{c}"/>'
                            for x, y in ((30, 60), (48, 40), (66, 72), (84, 50), (102, 66))),
    "post_fx": lambda c: (f'<path d="M22 65 q10 -30 20 0 t20 0 t20 0 t20 0 t10 0" {stroke(c)}/>'
                          f'<path d="M32 92 q8 -12 16 0 t16 0 t16 0 t16 0" {stroke(c, 2)} opacity="0.6"/>'
                          f'<path d="M42 38 q6 -8 12 0 t12 0 t12 0 t12 0" {stroke(c, 2)} opacity="0.4"/>'),
}


def quality(state):
    knob_x = 52 if state == "on" else 29
    track = "#3E3A30" if state == "on" else "#1E1E20"
    edge = CREAM if state != "off" else "#4A4A4E"
    return svg(81, 58, f'<rect x="4" y="13" width="73" height="32" rx="16" fill="{track}" stroke="{edge}" stroke-width="2.5"/>'
               f'<circle cx="{knob_x}" cy="29" r="12" fill="{CREAM if state == "on" else LIGHT if state == "hover" else GREY}"/>')


def preset_arrow(direction, c):
    d = "M13 8 L5 20 L13 32" if direction == "l" else "M5 8 L13 20 L5 32"
    return svg(18, 40, f'<path d="{d}" {stroke(c, 3)}/>')


def undo(c, redo=False):
    t = ' transform="translate(40,0) scale(-1,1)"' if redo else ""
    return svg(40, 40, f'<g{t}><path d="M12 14 h14 a8 8 0 0 1 0 16 h-10" {stroke(c, 3)}/>'
                       f'<path d="M17 8 L11 14 L17 20" {stroke(c, 3)}/></g>')


def snapshot(letter, state):
    """A snapshot button: its letter's capitals are 21 of the 40 units high (0.7 of
    the size 30), centred in the frame, so that they stay legible where the preset
    bar is small (5.7 pixels in a 970-pixel editor)."""
    bg = {"off": "#1B1B1D", "hover": "#26262A", "on": "#3A362C"}[state]
    c = {"off": GREY, "hover": LIGHT, "on": CREAM}[state]
    return svg(60, 40, f'<rect x="2" y="2" width="56" height="36" rx="7" fill="{bg}" stroke="{c}" stroke-width="2"/>'
                       f'<text x="30" y="30.5" text-anchor="middle" font-family="Montserrat, sans-serif" font-weight="700" '
                       f'font-size="30" fill="{c}">{letter}</text>')


def copy(c, reverse=False):
    arrow = "M12 26 h16 M24 21 l5 5 l-5 5" if not reverse else "M28 26 h-16 M16 21 l-5 5 l5 5"
    return svg(40, 40, f'<rect x="8" y="6" width="16" height="14" rx="2" {stroke(c, 2)}/>'
                       f'<rect x="16" y="10" width="16" height="14" rx="2" {stroke(c, 2)} opacity="0.55"/>'
                       f'<path d="{arrow}" {stroke(c, 2.5)}/>')


def power(c, on):
    glow = f'<circle cx="20" cy="20" r="17" fill="{CREAM}" opacity="0.18"/>' if on else ""
    return svg(40, 40, glow + f'<path d="M13 12 a11 11 0 1 0 14 0" {stroke(c, 3)}/><line x1="20" y1="7" x2="20" y2="20" {stroke(c, 3)}/>')


def phase(c, on):
    glow = f'<circle cx="20" cy="20" r="17" fill="{CREAM}" opacity="0.18"/>' if on else ""
    return svg(40, 40, glow + f'<circle cx="20" cy="20" r="11" {stroke(c, 3)}/><line x1="9" y1="31" x2="31" y2="9" {stroke(c, 3)}/>')


def burger(c):
    return svg(49, 40, "".join(f'<line x1="12" y1="{y}" x2="37" y2="{y}" {stroke(c, 3.5)}/>' for y in (12, 20, 28)))


def tuner_icon(c, on):
    return svg(40, 40, f'<path d="M7 27 a14 14 0 0 1 26 0" {stroke(c, 3)}/>'
                       f'<line x1="20" y1="27" x2="{27 if on else 20}" y2="{13 if on else 11}" '
                       f'{stroke(RED if on else c, 3)}/><circle cx="20" cy="28" r="2.5" fill="{c}"/>')


def metronome_icon(c, swing):
    tip = {"still": (18.5, 7), "on": (12, 9), "right": (25, 9)}[swing]
    return svg(37, 40, f'<path d="M12 5 h13 l6 31 h-25 z" {stroke(c, 2.5)}/><line x1="8" y1="28" x2="29" y2="28" {stroke(c, 2.5)}/>'
                       f'<line x1="18.5" y1="28" x2="{tip[0]}" y2="{tip[1]}" {stroke(RED if swing != "still" else c, 2.5)}/>')


def rec(hover):
    """The record button: the same REC lettering idle (grey) and hovered (white);
    the stop button shows the hovered picture too."""
    c = LIGHT if hover else GREY
    bg = "#2A2A2D" if hover else "#1B1B1D"
    return svg(108, 40, f'<rect x="2" y="2" width="104" height="36" rx="8" fill="{bg}" stroke="{c}" stroke-width="2"/>'
                        f'<circle cx="20" cy="20" r="8" {stroke(c, 2)}/>'
                        f'<text x="64" y="27" text-anchor="middle" font-family="Montserrat, sans-serif" font-weight="700" '
                        f'font-size="17" letter-spacing="2" fill="{c}">REC</text>')


def folder(c):
    return svg(52, 40, f'<path d="M9 11 h11 l4 4 h19 v17 h-34 z" {stroke(c, 2.5)}/>')


# metronome popup (100 x 100)
def circle_icon(body, c=GREY):
    return svg(100, 100, body.replace("C0", c))


NOTE_HEAD = '<ellipse cx="{x}" cy="{y}" rx="9" ry="7" transform="rotate(-20 {x} {y})" fill="C0"/>'


def note(kind):
    if kind == "quarter":
        return circle_icon(NOTE_HEAD.format(x=44, y=66) + '<line x1="52" y1="64" x2="52" y2="26" stroke="C0" stroke-width="3.5"/>')
    if kind == "eight":
        return circle_icon(NOTE_HEAD.format(x=34, y=68) + NOTE_HEAD.format(x=64, y=68)
                           + '<line x1="42" y1="66" x2="42" y2="30" stroke="C0" stroke-width="3.5"/>'
                           + '<line x1="72" y1="66" x2="72" y2="30" stroke="C0" stroke-width="3.5"/>'
                           + '<line x1="40.5" y1="31" x2="73.5" y2="31" stroke="C0" stroke-width="7"/>')
    if kind == "sixteenth":
        return circle_icon(NOTE_HEAD.format(x=34, y=68) + NOTE_HEAD.format(x=64, y=68)
                           + '<line x1="42" y1="66" x2="42" y2="30" stroke="C0" stroke-width="3.5"/>'
                           + '<line x1="72" y1="66" x2="72" y2="30" stroke="C0" stroke-width="3.5"/>'
                           + '<line x1="40.5" y1="31" x2="73.5" y2="31" stroke="C0" stroke-width="6"/>'
                           + '<line x1="40.5" y1="42" x2="73.5" y2="42" stroke="C0" stroke-width="6"/>')
    return circle_icon(NOTE_HEAD.format(x=26, y=70) + NOTE_HEAD.format(x=50, y=70) + NOTE_HEAD.format(x=74, y=70)
                       + "".join(f'<line x1="{x}" y1="68" x2="{x}" y2="36" stroke="C0" stroke-width="3"/>' for x in (33, 57, 81))
                       + '<line x1="31.5" y1="37" x2="82.5" y2="37" stroke="C0" stroke-width="6"/>'
                       + '<text x="57" y="27" text-anchor="middle" font-family="Montserrat, sans-serif" font-weight="700" font-size="16" fill="C0">3</text>')


def main():
    os.makedirs(OUT, exist_ok=True)
    for key, fn in NAV.items():
        write(f"{key}_button_off", nav(fn, False))
        write(f"{key}_button_on", nav(fn, True))
    for s in ("off", "on", "hover"):
        write(f"ultra_quality_switch_{s}", quality(s))
    for d in ("l", "r"):
        write(f"preset_arrow_icon_{d}", preset_arrow(d, GREY))
        write(f"preset_arrow_icon_{d}_hover", preset_arrow(d, LIGHT))
    write("undo_icon", undo(GREY))
    write("undo_icon_hover", undo(LIGHT))
    write("redo_icon", undo(GREY, True))
    write("redo_icon_hover", undo(LIGHT, True))
    for letter in ("a", "b"):
        for s in ("off", "hover", "on"):
            write(f"{letter}_button_{s}", snapshot(letter.upper(), s))
    write("copy_button", copy(GREY))
    write("copy_button_hover", copy(LIGHT))
    write("copy_button2", copy(GREY, True))
    write("copy_button2_hover", copy(LIGHT, True))
    write("power_button", power(GREY, False))
    write("power_button_hover", power(LIGHT, False))
    write("power_button_on", power(CREAM, True))
    write("phase_button", phase(GREY, False))
    write("phase_button_hover", phase(LIGHT, False))
    write("phase_button_on", phase(CREAM, True))
    write("burger_icon", burger(GREY))
    write("burger_icon_hover", burger(LIGHT))
    write("tuner_button_off", tuner_icon(GREY, False))
    write("tuner_button_on", tuner_icon(CREAM, True))
    write("metronome_button_off", metronome_icon(GREY, "still"))
    write("metronome_button_on", metronome_icon(CREAM, "on"))
    write("metronome_active_right", metronome_icon(CREAM, "right"))
    write("rec", rec(False))
    write("rec_hover", rec(True))
    write("rec_circle", svg(18, 18, f'<circle cx="9" cy="9" r="7" fill="{RED}"/>'))
    write("folder", folder(GREY))
    write("folder_hover", folder(LIGHT))
    write("button_hover", svg(100, 100, f'<circle cx="50" cy="50" r="46" fill="none" stroke="{LIGHT}" stroke-width="3"/>'))
    for k in ("quarter", "eight", "sixteenth", "triplet"):
        write(f"note_{k}", note(k))
    st = ('<path d="M20 70 L40 50 L55 60 L80 30" stroke="C0" stroke-width="5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>'
          '<path d="M66 30 H80 V44" stroke="C0" stroke-width="5" fill="none" stroke-linecap="round" stroke-linejoin="round"/>')
    write("speed_trainer_button", circle_icon(st))
    write("speed_trainer_button_on", circle_icon(st, CREAM))
    for n in (1, 2, 3):
        bars = "".join(f'<rect x="{18 + i * 16}" y="{70 - h}" width="10" height="{h}" rx="2" fill="C0"/>'
                       for i, h in enumerate([(20, 40, 28, 14), (36, 22, 44, 18), (14, 30, 46, 34)][n - 1] + (10,)))
        write(f"sound_{n}_button", circle_icon(bars + f'<text x="50" y="92" text-anchor="middle" font-family="Montserrat, sans-serif" '
                                                      f'font-weight="700" font-size="14" fill="C0">{n}</text>'))
    vol = ('<path d="M22 42 h12 l16 -14 v44 l-16 -14 h-12 z" fill="C0"/>'
           '<path d="M60 38 q8 12 0 24 M68 30 q16 20 0 40" stroke="C0" stroke-width="4" fill="none" stroke-linecap="round"/>')
    write("volume_button", circle_icon(vol))
    write("volume_button_on", circle_icon(vol, CREAM))
    # logos: text set in the product font, with a small mark
    write("product_logo", svg(1096, 86,
        outline("QRT", "800", 76, 0, 68, spacing=4, fill=CREAM)
        + outline("Mor_Vane", "800", 76, 215, 68, spacing=4, fill="#E6E6E6")
        + outline("100", "500", 76, 690, 68, spacing=4, fill=CREAM)))
    write("maker_logo", svg(543, 120,
        f'<rect x="4" y="14" width="92" height="92" rx="18" fill="none" stroke="{LIGHT}" stroke-width="7"/>'
        f'<path d="M34 36 v48 M34 60 l24 -24 M42 54 l20 30" stroke="{LIGHT}" stroke-width="9" fill="none" stroke-linecap="round"/>'
        f'<text x="118" y="64" font-family="Montserrat, sans-serif" font-weight="800" font-size="50" letter-spacing="5" fill="{LIGHT}">KASTOL</text>'
        f'<text x="120" y="100" font-family="Montserrat, sans-serif" font-weight="500" font-size="27" letter-spacing="13" fill="#9A9A9A">DIGITAL</text>'))


if __name__ == "__main__":
    main()
