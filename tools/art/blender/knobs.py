# Knob filmstrips. Every knob turns about its own axis, which lies exactly on the
# centre of its frame; frame i of n shows the pointer at
#   -150 + 300 * i / (n - 1) degrees (clockwise from straight up),
# so frame 0 sits at the start of the range, the last frame at its end and the
# middle frame points straight up.
import math

import bpy

import common as C

SWEEP_START = -150.0
SWEEP = 300.0

CREAM = (0.86, 0.79, 0.62)
WHITE = (0.9, 0.9, 0.88)


def pointer_angle(i, n):
    return SWEEP_START + SWEEP * i / (n - 1)


def knob_materials():
    black = C.principled("knob_black", (0.012, 0.012, 0.013), rough=0.32, spec=0.55, coat=0.3)
    ribbed = C.principled("knob_ribbed", (0.012, 0.012, 0.013), rough=0.38, spec=0.5)
    C.add_bump(ribbed, kind="ribs", scale=48.0, strength=0.35, distance=0.01)
    spun = C.principled("spun_alu", (0.78, 0.78, 0.8), metallic=1.0, rough=0.22, aniso=0.5)
    C.add_bump(spun, kind="rings", scale=60.0, strength=0.08, distance=0.005)
    chrome = C.principled("chrome", (0.92, 0.92, 0.93), metallic=1.0, rough=0.08)
    cream = C.principled("cream_paint", CREAM, rough=0.45)
    white = C.principled("white_paint", WHITE, rough=0.45)
    return dict(black=black, ribbed=ribbed, spun=spun, chrome=chrome, cream=cream, white=white)


def line(r0, r1, width, z, height, mat, name="pointer"):
    """A painted line along +Y from radius r0 to r1 standing `height` above z."""
    return C.box(width, r1 - r0, height, (0.0, (r0 + r1) / 2, z + height / 2), name=name,
                 mat=mat, bevel=width * 0.25, segments=2)


def build_knob(style, m):
    """Returns the list of objects of one knob, axis on Z, pointer towards +Y."""
    objs = []
    if style in ("amp", "zolt"):
        # skirt with a painted index, ribbed black cap, spun-metal insert
        cap_mat = m["ribbed"] if style == "amp" else m["spun"]
        objs.append(C.cone(0.66, 0.61, 0.09, 0.0, name="skirt", mat=m["black"], bevel=0.02))
        objs.append(line(0.55, 0.655, 0.045, 0.07, 0.025, m["cream"], name="skirt_index"))
        objs.append(C.cylinder(0.52, 0.5, 0.09, name="cap", mat=cap_mat, bevel=0.07, segments=5))
        top = 0.59
        if style == "amp":
            objs.append(C.cylinder(0.43, 0.02, top - 0.012, name="top", mat=m["black"]))
            objs.append(C.cylinder(0.2, 0.025, top - 0.01, name="insert", mat=m["spun"], bevel=0.01))
            objs.append(line(0.23, 0.49, 0.05, top - 0.005, 0.02, m["cream"]))
        else:
            objs.append(C.cylinder(0.16, 0.02, top - 0.01, name="insert", mat=m["black"], bevel=0.006))
            objs.append(line(0.2, 0.5, 0.05, top - 0.01, 0.025, m["black"]))
    elif style == "pedal":
        # compact black knob with fine knurling and a white line
        objs.append(C.cone(0.43, 0.40, 0.07, 0.0, name="skirt", mat=m["black"], bevel=0.015))
        objs.append(C.cylinder(0.35, 0.42, 0.07, name="cap", mat=m["ribbed"], bevel=0.05, segments=5))
        top = 0.49
        objs.append(C.cylinder(0.27, 0.015, top - 0.012, name="top", mat=m["black"]))
        objs.append(line(0.05, 0.335, 0.042, top - 0.006, 0.02, m["white"]))
        objs.append(line(0.36, 0.43, 0.035, 0.05, 0.03, m["white"], name="skirt_index"))
    elif style == "small":
        objs.append(C.cone(0.56, 0.52, 0.07, 0.0, name="skirt", mat=m["black"], bevel=0.015))
        objs.append(line(0.46, 0.555, 0.04, 0.05, 0.03, m["cream"], name="skirt_index"))
        objs.append(C.cylinder(0.44, 0.45, 0.07, name="cap", mat=m["ribbed"], bevel=0.06, segments=5))
        top = 0.52
        objs.append(C.cylinder(0.34, 0.015, top - 0.012, name="top", mat=m["black"]))
        objs.append(C.cylinder(0.15, 0.02, top - 0.01, name="insert", mat=m["spun"], bevel=0.008))
        objs.append(line(0.18, 0.42, 0.045, top - 0.006, 0.02, m["cream"]))
    else:
        raise ValueError(style)
    return objs


# frame size (w, h) and the knob's scale (units per design unit) per recipe
KNOBS = {
    "amp": dict(style="amp", frame=(244, 237), scale=1.0),
    "pedal": dict(style="pedal", frame=(122, 122), scale=1.0),
    "small": dict(style="small", frame=(162, 162), scale=1.0),
    "zolt": dict(style="zolt", frame=(220, 222), scale=1.2),
}


def render_knob(recipe, out_dir, frames=127, samples=64, threads=4, only=None, layered=False):
    """Renders the knob's frames; with `layered`, renders instead the knob without
    its painted lines ("base") and the whole knob pointing straight up ("up"), from
    which post.py turns out every frame by rotating the paint about the axis."""
    spec = KNOBS[recipe]
    C.reset(samples=samples, threads=threads, transparent=True)
    C.camera_for_rect(*spec["frame"])
    C.shadow_catcher()
    m = knob_materials()
    objs = build_knob(spec["style"], m)
    pivot = bpy.data.objects.new("pivot", None)
    bpy.context.scene.collection.objects.link(pivot)
    for o in objs:
        o.parent = pivot
    pivot.scale = (spec["scale"],) * 3
    if layered:
        C.render(f"{out_dir}/knob_{recipe}/up.png")
        for o in objs:
            if o.name.startswith("pointer") or o.name.startswith("skirt_index"):
                o.hide_render = True
        C.render(f"{out_dir}/knob_{recipe}/base.png")
        return

    def pose(i):
        pivot.rotation_euler = (0.0, 0.0, -math.radians(pointer_angle(i, frames)))

    indices = range(frames) if only is None else only
    for i in indices:
        pose(i)
        C.render(f"{out_dir}/knob_{recipe}/{i:03d}.png")
