# Microphone filmstrips: 45 frames, the microphone turning 0 .. 45 degrees about the
# vertical axis through its capsule (frame i at 45 * i / 44 degrees). Drawn for the
# right cabinet: the capsule points left, towards the speaker; the left cabinet
# mirrors the picture.
import math

import bpy

import common as C
import parts

MICS = {
    # kind: frame (w, h), capsule position in the frame (x, y px)
    "dyn57": dict(frame=(880, 256), capsule=(120, 128)),
    "dynr20": dict(frame=(880, 256), capsule=(110, 128)),
    "dyn7": dict(frame=(700, 450), capsule=(130, 225)),
    "tube67": dict(frame=(300, 820), capsule=(150, 170)),
    "ribbon": dict(frame=(300, 820), capsule=(150, 190)),
}


def horizontal(objs):
    """Models are built along -X from the origin (the capsule) outwards +X."""
    return objs


def build(kind, m):
    mesh = parts.perforated("mic_mesh", 60.0, base=(0.55, 0.55, 0.57))
    dark = C.principled("mic_dark", (0.03, 0.03, 0.032), rough=0.45, metallic=0.4)
    satin = C.principled("satin", (0.55, 0.54, 0.5), metallic=1.0, rough=0.3)
    black = C.principled("mic_black", (0.02, 0.02, 0.02), rough=0.5)
    inner = C.principled("inner", (0.01, 0.01, 0.01), rough=0.9)
    objs = []

    def horiz_cyl(r, length, x0, mat, verts=64, bevel=0.02):
        o = C.cylinder(r, length, 0.0, verts=verts, mat=mat, bevel=bevel)
        o.rotation_euler = (0, math.radians(90), 0)
        o.location = (x0 + length / 2, 0, 0)
        objs.append(o)
        return o

    def horiz_cone(r1, r2, length, x0, mat):
        o = C.cone(r1, r2, length, 0.0, mat=mat)
        o.rotation_euler = (0, math.radians(90), 0)
        o.location = (x0 + length / 2, 0, 0)
        objs.append(o)
        return o

    if kind == "dyn57":
        objs.append(C.sphere(0.38, (0.05, 0, 0), mat=inner, scale=(1.0, 1, 1)))
        horiz_cyl(0.42, 0.9, -0.3, mesh, bevel=0.15)
        horiz_cone(0.42, 0.33, 0.6, 0.6, dark)
        horiz_cyl(0.33, 4.6, 1.2, dark)
        horiz_cyl(0.34, 0.25, 5.8, m["chrome"])
        horiz_cyl(0.3, 0.9, 6.05, black)
    elif kind == "dynr20":
        horiz_cyl(0.55, 2.2, -0.45, satin, bevel=0.12)
        for i in range(9):
            horiz_cyl(0.56, 0.07, -0.3 + i * 0.22, inner, bevel=0.0)
        horiz_cyl(0.5, 3.8, 1.75, satin)
        horiz_cyl(0.46, 0.5, 5.55, black)
        horiz_cyl(0.4, 0.9, 6.05, m["chrome"])
    elif kind == "dyn7":
        objs.append(C.sphere(0.95, (0.4, 0, 0), mat=C.principled("foam", (0.015, 0.015, 0.015), rough=1.0), scale=(0.75, 1, 1)))
        horiz_cyl(0.85, 3.2, 0.6, black, bevel=0.1)
        horiz_cyl(0.6, 0.6, 3.8, dark)
        for side in (-1, 1):
            arm = C.box(2.2, 0.16, 0.12, (2.3, side * 1.0, 0), mat=dark, bevel=0.04)
            objs.append(arm)
            objs.append(C.cylinder(0.22, 0.12, 0, mat=m["chrome"]))
            objs[-1].rotation_euler = (math.radians(90), 0, 0)
            objs[-1].location = (2.2, side * 1.06, 0)
        objs.append(C.box(0.2, 2.16, 0.16, (3.4, 0, 0), mat=dark, bevel=0.04))
    elif kind == "tube67":
        # vertical: capsule basket on top, body below (the picture is tall)
        head = C.sphere(0.95, (0, 0, 0), mat=mesh, scale=(1.0, 1.35, 0.75))
        objs.append(head)
        objs.append(C.sphere(0.8, (0, 0, 0), mat=inner, scale=(1.0, 1.3, 0.7)))
        body = C.cylinder(0.9, 4.2, 0.0, mat=satin, bevel=0.08)
        body.rotation_euler = (math.radians(90), 0, 0)
        body.location = (0, -1.35 - 2.1, 0)
        objs.append(body)
        ring = C.cylinder(0.93, 0.12, 0.0, mat=m["chrome"])
        ring.rotation_euler = (math.radians(90), 0, 0)
        ring.location = (0, -1.35, 0)
        objs.append(ring)
        base = C.cylinder(0.6, 0.8, 0.0, mat=black, bevel=0.05)
        base.rotation_euler = (math.radians(90), 0, 0)
        base.location = (0, -5.95, 0)
        objs.append(base)
    elif kind == "ribbon":
        frame = C.box(1.5, 5.4, 0.9, (0, -1.6, 0), mat=satin, bevel=0.25, segments=6)
        objs.append(frame)
        for i in range(10):
            objs.append(C.box(1.1, 0.12, 0.92, (0, 0.6 - i * 0.25, 0), mat=inner, bevel=0.02))
        objs.append(C.box(1.2, 1.6, 0.94, (0, -3.4, 0), mat=black, bevel=0.1))
        stem = C.cylinder(0.3, 0.9, 0.0, mat=m["chrome"])
        stem.rotation_euler = (math.radians(90), 0, 0)
        stem.location = (0, -4.75, 0)
        objs.append(stem)
    return objs


def render_mic(kind, out_dir, threads=4, samples=48, only=None):
    spec = MICS[kind]
    fw, fh = spec["frame"]
    C.reset(samples=samples, threads=threads, transparent=True)
    C.camera_for_rect(fw, fh)
    # The pad shows a microphone at about half its frame size: render at half the
    # resolution (a quarter of the time); post.py brings the frames to full size.
    bpy.context.scene.render.resolution_percentage = 50
    m = parts.mats()
    objs = build(kind, m)
    pivot = bpy.data.objects.new("pivot", None)
    bpy.context.scene.collection.objects.link(pivot)
    for o in objs:
        if o.parent is None:
            o.parent = pivot
    # capsule at its place in the frame, the microphone standing in front of the face
    cx, cy = spec["capsule"]
    pivot.location = ((cx - fw / 2) * C.PX, (fh / 2 - cy) * C.PX, 1.5)
    vertical = kind in ("tube67", "ribbon")
    pivot.scale = (1.05,) * 3 if kind in ("dyn57", "dynr20") else (1.0,) * 3
    for i in range(45) if only is None else only:
        a = math.radians(45.0 * i / 44)
        # turning away from the speaker about the vertical (picture Y) axis
        pivot.rotation_euler = (0, 0, 0)
        pivot.rotation_euler = (0, a, 0) if not vertical else (0, a, 0)
        C.render(f"{out_dir}/mic_{kind}/{i:03d}.png")
