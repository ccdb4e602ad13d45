#!/usr/bin/python3
"""Puts the committed pictures together as the screens place them (positions from
resources/layout/panels.json), with every knob at mid-travel, for looking at the art
as a whole before the editor's screens exist.

usage: compose_screens.py OUT_DIR [SCALE]"""
import json
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
IMAGES = os.path.join(REPO, "resources", "art", "images")
LAYOUT = json.load(open(os.path.join(REPO, "resources", "layout", "panels.json")))


def pic(name):
    for ext in ("png", "jpg"):
        p = os.path.join(IMAGES, f"{name}.{ext}")
        if os.path.exists(p):
            return Image.open(p).convert("RGBA")
    raise SystemExit(f"no picture {name}")


def frame(name, index, w, h):
    return pic(name).crop((0, index * h, w, (index + 1) * h))


def dressed_amp():
    panel = LAYOUT["amp_head"]
    im = pic("amp")
    knob = frame("amp_knob", 70, 244, 237)
    for c in panel["controls"]:
        x, y, w, h = c["rect"]
        if c["kind"] == "knob" and 1 in c.get("channels", [1]):
            if c["id"] == "tube_model":
                im.alpha_composite(frame("amp_knob", 53, 244, 237), (x, y))
            elif c["id"] == "channel":
                im.alpha_composite(frame("amp_knob", 52, 244, 237), (x, y))
            else:
                im.alpha_composite(knob, (x, y))
        elif c["id"] == "power_switch":
            im.alpha_composite(pic("amp_switch_power_up"), (x, y))
        elif c["id"] == "power_lamp":
            im.alpha_composite(pic("amp_led_on"), (x, y))
        elif c["kind"] == "switch":
            im.alpha_composite(pic("amp_switch_left"), (x, y))
    for cid, name in (("feedback_state", "l0_onfeedhI"), ("lo_eq_state", "clean_lo_eq_on"), ("bright_state", "I_onbrightII")):
        c = next(c for c in panel["controls"] if c["id"] == cid)
        im.alpha_composite(pic(name), tuple(c["rect"][:2]))
    return im


def dressed_pedal(kind):
    panel = LAYOUT[f"pedal_{kind}"]
    im = pic(panel["picture"])
    for c in panel["controls"]:
        x, y, w, h = c["rect"]
        if c["kind"] == "knob":
            im.alpha_composite(frame("pedal_knob", 80, 122, 122), (x, y))
        elif c["kind"] == "footswitch":
            im.alpha_composite(pic("pedal_button_off"), (x, y))
        elif c["kind"] == "lamp":
            im.alpha_composite(pic("pedal_led_on"), (x, y))
        elif c["kind"] == "toggle":
            im.alpha_composite(pic("pedal_switch_up"), (x, y))
    return im


def place(canvas, im, rect, scale):
    x, y, w, h = rect
    off = LAYOUT["screens"]["vertical_offset"]
    im = im.resize((max(1, int(w * scale)), max(1, int(h * scale))), Image.LANCZOS)
    canvas.alpha_composite(im, (int(x * scale), int((y - off) * scale)))


def screen(items, scale):
    canvas = Image.new("RGBA", (int(2560 * scale), int((1824 - 66) * scale)), (18, 18, 18, 255))
    for im, rect in items:
        place(canvas, im, rect, scale)
    return canvas


def main():
    out = sys.argv[1]
    scale = float(sys.argv[2]) if len(sys.argv) > 2 else 0.5
    os.makedirs(out, exist_ok=True)
    s = LAYOUT["screens"]
    amp = dressed_amp()
    r = {i["id"]: i["rect"] for i in s["stomp"]}
    screen([(pic("cab_pedals_screen"), r["cab_strip"]), (amp, r["amp"]), (pic("shadow_amp_pedals_screen"), r["amp"]),
            (dressed_pedal("saffrel"), r["saffrel_pedal"]), (dressed_pedal("vaz1"), r["vaz1_pedal"])],
           scale).convert("RGB").save(os.path.join(out, "stomp.png"))
    r = {i["id"]: i["rect"] for i in s["effects"]}
    screen([(pic("cab_pedals_screen"), r["cab_strip"]), (amp, r["amp"]), (pic("shadow_amp_pedals_screen"), r["amp"]),
            (dressed_pedal("delay"), r["delay_pedal"]), (dressed_pedal("reverb"), r["reverb_pedal"])],
           scale).convert("RGB").save(os.path.join(out, "effects.png"))
    r = {i["id"]: i["rect"] for i in s["eq"]}
    eq = pic("eq")
    for c in LAYOUT["eq_panel"]["controls"]:
        if c["kind"] == "fader":
            eq.alpha_composite(frame("EQ_slider_31", 63, 48, 283), tuple(c["rect"][:2]))
        elif c["id"] == "power_button":
            eq.alpha_composite(pic("eq_button_out_lamp_on"), tuple(c["rect"][:2]))
        elif c["id"] == "power_lamp":
            eq.alpha_composite(pic("eq_led_power_on"), tuple(c["rect"][:2]))
    screen([(pic("cab_eq_screen"), r["cab_strip"]), (amp, r["amp"]), (pic("shadow_amp_eq_screen"), r["amp"]), (eq, r["eq_panel"])],
           scale).convert("RGB").save(os.path.join(out, "eq.png"))
    r = {i["id"]: i["rect"] for i in s["cabinet"]}
    screen([(amp, r["amp"]), (pic("shadow_amp_cab_screen"), r["amp"]), (pic("cab"), r["background"]),
            (frame("slider_mix", 63, 386, 61), r["mix_fader"]), (pic("amount_knob_background"), r["amount_knob_background"]),
            (frame("amount_knob", 63, 220, 222), r["amount_knob"]), (pic("ZOLT_logo"), r["zolt_logo"])],
           scale).convert("RGB").save(os.path.join(out, "cabinet.png"))
    r = {i["id"]: i["rect"] for i in s["preamp"]}
    screen([(amp, r["amp"]), (pic("cab_amp_background"), r["cab_strip"])], scale).convert("RGB").save(os.path.join(out, "preamp.png"))


if __name__ == "__main__":
    main()
