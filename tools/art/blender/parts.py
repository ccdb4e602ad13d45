# Equipment other than knobs and microphones: the amp head face, the pedal
# enclosures, switches, lamps, foot switches, the EQ unit, the cabinets and the
# fader caps. Faces are rendered without their controls (those are separate
# widgets drawn over them) and without printed legends (post.py prints those from
# the shared layout table, so every legend sits where the code puts its control).
import json
import math
import os

import bpy

import common as C

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))


def layout():
    with open(os.path.join(REPO, "resources", "layout", "panels.json")) as f:
        return json.load(f)


def px(x, y, ref_w, ref_h):
    """Picture pixel (x down from top) to scene units, picture centred on the origin."""
    return ((x - ref_w / 2) * C.PX, (ref_h / 2 - y) * C.PX)


# ---------------------------------------------------------------- materials
def mats():
    m = {}
    m["tolex"] = C.principled("tolex", (0.012, 0.012, 0.013), rough=0.7, spec=0.25)
    C.add_bump(m["tolex"], kind="voronoi", scale=90.0, strength=0.35, distance=0.004)
    m["panel"] = C.principled("anodised", (0.025, 0.025, 0.027), metallic=0.35, rough=0.42, aniso=0.4)
    C.add_bump(m["panel"], kind="noise", scale=300.0, strength=0.12, distance=0.003, stretch=(0.02, 1.0, 1.0))
    m["steel"] = C.principled("brushed_steel", (0.62, 0.62, 0.64), metallic=1.0, rough=0.28, aniso=0.5)
    C.add_bump(m["steel"], kind="noise", scale=400.0, strength=0.1, distance=0.002, stretch=(0.02, 1.0, 1.0))
    m["chrome"] = C.principled("chrome", (0.93, 0.93, 0.94), metallic=1.0, rough=0.07)
    m["black"] = C.principled("black_plastic", (0.015, 0.015, 0.016), rough=0.35, coat=0.2)
    m["rubber"] = C.principled("rubber", (0.02, 0.02, 0.02), rough=0.8)
    m["cream"] = C.principled("cream", (0.86, 0.79, 0.62), rough=0.45)
    return m


def paint(name, colour, flake=True):
    mat = C.principled(name, colour, metallic=0.55 if flake else 0.0, rough=0.38, coat=0.8)
    if flake:
        C.add_bump(mat, kind="voronoi", scale=900.0, strength=0.06, distance=0.002)
    return mat


def emission_mat(name, colour, strength):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    nt = mat.node_tree
    out = nt.nodes["Material Output"]
    em = nt.nodes.new("ShaderNodeEmission")
    em.inputs[0].default_value = (*colour, 1)
    em.inputs[1].default_value = strength
    nt.links.new(em.outputs[0], out.inputs[0])
    return mat


def perforated(name, hole_scale, base=(0.035, 0.035, 0.038)):
    """Perforated metal: a round-hole pattern cut out by alpha."""
    mat = C.principled(name, base, metallic=0.6, rough=0.45)
    nt = mat.node_tree
    b = nt.nodes["Principled BSDF"]
    coord = nt.nodes.new("ShaderNodeTexCoord")
    vor = nt.nodes.new("ShaderNodeTexVoronoi")
    vor.feature = "F1"
    vor.voronoi_dimensions = "2D"
    vor.inputs["Scale"].default_value = hole_scale
    vor.inputs["Randomness"].default_value = 0.0
    nt.links.new(coord.outputs["Object"], vor.inputs["Vector"])
    ramp = nt.nodes.new("ShaderNodeMath")
    ramp.operation = "GREATER_THAN"
    ramp.inputs[1].default_value = 0.36
    nt.links.new(vor.outputs["Distance"], ramp.inputs[0])
    nt.links.new(ramp.outputs[0], b.inputs["Alpha"])
    mat.blend_method = "CLIP"
    return mat


def rounded_slab(w, h, depth, z0, radius, mat, name="slab", bevel=0.03):
    """A box w x h (units) with rounded corners in the picture plane."""
    o = C.box(w, h, depth, (0, 0, z0 + depth / 2), name=name, mat=mat)
    m = o.modifiers.new("corners", "BEVEL")
    m.affect = "EDGES"
    m.width = radius
    m.segments = 12
    m.limit_method = "ANGLE"
    m.angle_limit = math.radians(80)
    # only the vertical edges: bevel those via a vertex-group-free trick: a second
    # modifier for the face edges
    m2 = o.modifiers.new("edge", "BEVEL")
    m2.width = bevel
    m2.segments = 4
    m2.limit_method = "ANGLE"
    m2.angle_limit = math.radians(30)
    return o


def text(body, size, loc, mat, font=None, extrude=0.01, bevel=0.004, align="CENTER", name="text"):
    curve = bpy.data.curves.new(name, type="FONT")
    curve.body = body
    curve.size = size
    curve.extrude = extrude
    curve.bevel_depth = bevel
    curve.align_x = align
    curve.align_y = "CENTER"
    if font:
        curve.font = bpy.data.fonts.load(font)
    o = bpy.data.objects.new(name, curve)
    o.location = loc
    bpy.context.scene.collection.objects.link(o)
    o.data.materials.append(mat)
    return o


def font_path(weight="700Bold"):
    base = os.environ.get("ART_FONTS", os.path.join(REPO, "tools", "art", "cache", "fonts"))
    return os.path.join(base, f"Montserrat_{weight}.ttf")


# ---------------------------------------------------------------- amp head
def build_amp(m, powered):
    W, H = 2553, 1256
    # tolex box with rounded corners
    body = rounded_slab(W * C.PX - 0.02, H * C.PX - 0.02, 1.0, -1.0, 0.42, m["tolex"], "body", bevel=0.12)
    # grille opening (the part faded by amp_off): 95..2453 x 220..712
    gx0, gy0, gx1, gy1 = 95, 220, 2453, 712
    cx, cy = px((gx0 + gx1) / 2, (gy0 + gy1) / 2, W, H)
    gw, gh = (gx1 - gx0) * C.PX, (gy1 - gy0) * C.PX
    # steel frame around the grille
    # the grille stands on the face: a steel frame, perforated metal, and behind it
    # (between the face and the metal) the tubes
    z_mesh = 0.5
    t = 0.07
    for (bx, by, bw, bh) in ((cx, cy + gh / 2 + t / 2, gw + 2 * t, t), (cx, cy - gh / 2 - t / 2, gw + 2 * t, t),
                             (cx - gw / 2 - t / 2, cy, t, gh), (cx + gw / 2 + t / 2, cy, t, gh)):
        C.box(bw, bh, z_mesh + 0.04, (bx, by, (z_mesh + 0.04) / 2), "grille_frame", m["steel"], bevel=0.015)
    C.box(gw - 0.04, gh - 0.04, 0.01, (cx, cy, z_mesh), "grille", perforated("mesh", 14.0))
    C.box(gw, gh, 0.02, (cx, cy, 0.01), "grille_back", C.principled("back", (0.05, 0.045, 0.04), rough=0.8))
    tube_glass = C.principled("glass", (0.6, 0.6, 0.62), rough=0.05)
    tube_glass.node_tree.nodes["Principled BSDF"].inputs["Transmission"].default_value = 0.9
    glow = emission_mat("glow", (1.0, 0.36, 0.08), 9.0 if powered else 0.0)
    xs = [0.18, 0.26, 0.34, 0.42, 0.58, 0.66, 0.74, 0.82]
    for i, f in enumerate(xs):
        tx = cx - gw / 2 + f * gw
        big = i in (0, 1, 6, 7)
        r = 0.42 if big else 0.3
        C.sphere(r * 0.45, (tx, cy - 0.1, 0.22), name=f"heater{i}", mat=glow, scale=(0.6, 1.8, 0.3))
        C.sphere(r, (tx, cy, 0.2), name=f"tube{i}", mat=tube_glass, scale=(0.8, 1.6, 0.4))
        if powered:
            lamp = bpy.data.lights.new(f"tube_glow{i}", type="POINT")
            lamp.energy = 110.0 if big else 65.0
            lamp.color = (1.0, 0.45, 0.15)
            lamp.shadow_soft_size = 0.4
            lo = bpy.data.objects.new(f"tube_glow{i}", lamp)
            lo.location = (tx, cy, 0.38)
            bpy.context.scene.collection.objects.link(lo)
    # logo badge on the grille
    zb = z_mesh + 0.02
    badge = rounded_slab(6.6, 1.25, 0.08, zb + 0.01, 0.18, m["black"], "badge", bevel=0.03)
    badge.location = (cx, cy + 0.25, 0)
    trim = rounded_slab(6.72, 1.37, 0.06, zb, 0.22, m["chrome"], "badge_trim", bevel=0.02)
    trim.location = (cx, cy + 0.25, 0)
    text("Mor_Vane", 0.78, (cx - 0.55, cy + 0.2, zb + 0.13), m["cream"], font_path("800ExtraBold"),
         extrude=0.02, bevel=0.006)
    text("100", 0.6, (cx + 2.55, cy + 0.2, zb + 0.13), m["chrome"], font_path("700Bold"), extrude=0.02, bevel=0.005)
    text("QRT", 0.22, (cx - 2.95, cy + 0.64, zb + 0.12), m["cream"], font_path("700Bold"), extrude=0.01)
    # control panel: anodised plate 95..2458 x 740..1150 with a steel trim
    px0, py0, px1, py1 = 95, 740, 2458, 1150
    pcx, pcy = px((px0 + px1) / 2, (py0 + py1) / 2, W, H)
    pw, ph = (px1 - px0) * C.PX, (py1 - py0) * C.PX
    C.box(pw + 0.08, ph + 0.08, 0.03, (pcx, pcy, -0.005), "panel_trim", m["steel"], bevel=0.015)
    C.box(pw, ph, 0.03, (pcx, pcy, 0.0), "panel", m["panel"], bevel=0.01)


def render_amp(out_dir, threads, samples_scale):
    ref = layout()["amp_head"]
    W, H = ref["reference"]
    for powered in (True, False):
        scene = C.reset(samples=int(40 * samples_scale), threads=threads, transparent=True)
        C.camera_for_rect(W, H)
        m = mats()
        build_amp(m, powered)
        if not powered:
            # only the part under "amp_off" is needed
            x0, y0, w, h = ref["amp_off_rect"]
            scene.render.use_border = True
            scene.render.use_crop_to_border = True
            scene.render.border_min_x = x0 / W
            scene.render.border_max_x = (x0 + w) / W
            scene.render.border_min_y = 1 - (y0 + h) / H
            scene.render.border_max_y = 1 - y0 / H
        C.render(f"{out_dir}/amp/{'on' if powered else 'off'}.png")


# ---------------------------------------------------------------- pedals
PEDAL_COLOURS = {
    "vaz1": (0.05, 0.32, 0.12),
    "saffrel": (0.05, 0.16, 0.42),
    "delay": (0.05, 0.09, 0.13),
    "reverb": (0.42, 0.07, 0.06),
}


def build_pedal(kind, m, spec):
    W, H = spec["size"]
    colour = PEDAL_COLOURS[kind]
    body_w, body_h = (W - 44) * C.PX, (H - 60) * C.PX
    cy = px(0, 36 + (H - 60) / 2, W, H)[1]
    shell = rounded_slab(body_w, body_h, 0.9, -0.9, 0.38, paint(f"paint_{kind}", colour), "shell", bevel=0.16)
    shell.location.y = cy
    # jacks on the top edge
    for jx in (-1.6, 1.6):
        j = C.cylinder(0.2, 0.6, 0, name="jack", mat=m["chrome"], bevel=0.02)
        j.rotation_euler = (math.radians(90), 0, 0)
        j.location = (jx, cy + body_h / 2 + 0.05, -0.45)
    dc = C.cylinder(0.15, 0.4, 0, name="dc", mat=m["black"], bevel=0.02)
    dc.rotation_euler = (math.radians(90), 0, 0)
    dc.location = (0, cy + body_h / 2 + 0.02, -0.45)
    # bezels: foot switches, lamp, display
    for c in spec["controls"]:
        x, y, w, h = c["rect"]
        ccx, ccy = px(x + w / 2, y + h / 2, W, H)
        if c["kind"] == "footswitch":
            C.cylinder(w * C.PX * 0.5, 0.05, 0.0, name="nut", mat=m["chrome"], bevel=0.015, verts=6)\
                .location = (ccx, ccy, 0.0)
            C.cylinder(w * C.PX * 0.58, 0.02, 0.0, name="washer", mat=m["steel"], bevel=0.008)\
                .location = (ccx, ccy, 0.0)
        elif c["kind"] == "lamp":
            C.cylinder(w * C.PX * 0.72, 0.04, 0.0, name="lamp_bezel", mat=m["chrome"], bevel=0.015)\
                .location = (ccx, ccy, 0.0)
            C.sphere(w * C.PX * 0.42, (ccx, ccy, 0.02), name="lamp_off",
                     mat=C.principled("lens_off", (0.25, 0.03, 0.02), rough=0.1, coat=1.0), scale=(1, 1, 0.5))
        elif c["kind"] == "toggle":
            C.cylinder(0.22, 0.05, 0.0, name="toggle_nut", mat=m["chrome"], bevel=0.01, verts=6)\
                .location = (ccx, ccy, 0.0)
        elif c["kind"] == "display":
            C.box(w * C.PX + 0.16, h * C.PX + 0.16, 0.03, (ccx, ccy, 0.0), "display_bezel", m["black"], bevel=0.02)
            C.box(w * C.PX + 0.02, h * C.PX + 0.02, 0.02, (ccx, ccy, 0.02), "display_glass",
                  C.principled("lcd", (0.01, 0.015, 0.025), rough=0.05, coat=1.0), bevel=0.005)


def render_pedal(kind, out_dir, threads, samples_scale):
    spec = layout()[f"pedal_{kind}"]
    W, H = spec["size"]
    C.reset(samples=int(48 * samples_scale), threads=threads, transparent=True)
    C.camera_for_rect(W, H)
    C.shadow_catcher(z=-0.9)
    m = mats()
    build_pedal(kind, m, spec)
    C.render(f"{out_dir}/pedal_{kind}/face.png")


# ---------------------------------------------------------------- small parts
def part_scene(size, samples, threads):
    """A transparent picture of `size` pixels with a shadow catcher under the part."""
    C.reset(samples=samples, threads=threads, transparent=True)
    C.camera_for_rect(*size)
    C.shadow_catcher()
    return mats()


def toggle_lever(m, length, angle_deg, scale=1.0, disabled=False):
    """A bat-style toggle seen from the front-top: nut, bushing and a lever tilted
    towards +Y (up) for positive angles."""
    objs = []
    objs.append(C.cylinder(0.3 * scale, 0.06 * scale, 0.0, name="nut", mat=m["chrome"], verts=6, bevel=0.01))
    objs.append(C.cylinder(0.17 * scale, 0.16 * scale, 0.05 * scale, name="bushing", mat=m["chrome"], bevel=0.01))
    lever_mat = m["chrome"] if not disabled else C.principled("grey", (0.35, 0.35, 0.36), metallic=0.6, rough=0.5)
    lever = C.cone(0.075 * scale, 0.11 * scale, length * scale, 0.0, name="lever", mat=lever_mat, verts=48)
    tip = C.sphere(0.115 * scale, (0, 0, length * scale), name="tip", mat=lever_mat)
    piv = bpy.data.objects.new("pivot", None)
    bpy.context.scene.collection.objects.link(piv)
    piv.location = (0, 0, 0.18 * scale)
    lever.parent = piv
    tip.parent = piv
    piv.rotation_euler = (-math.radians(angle_deg), 0, 0)
    return objs


def render_switch(kind, out_dir, threads, samples_scale):
    samples = int(64 * samples_scale)
    if kind == "power":
        size, scale, length, names = 177, 1.25, 0.45, {"up": 48, "down": -48, "center": 0}
        yoff = 0.265  # the switch sits in the upper 120 pixels (its clickable square), pivot 62 px down
    elif kind == "mini":
        size, scale, length, names = 114, 0.7, 0.58, {"left": None, "center": None, "right": None}
        yoff = 0.2
    elif kind == "pedal":
        size, scale, length, names = 150, 1.0, 0.8, {"up": 45, "down": -45, "up_disabled": 45, "down_disabled": -45}
        yoff = 0.0
    for name, ang in names.items():
        C.reset(samples=samples, threads=threads, transparent=True)
        C.camera_for_rect(size, size, centre=(0, -yoff))
        C.shadow_catcher()
        m = mats()
        if kind == "mini":
            a = {"left": -45, "center": 0, "right": 45}[name]
            toggle_lever(m, length, 0, scale)
            piv = bpy.data.objects["pivot"]
            piv.rotation_euler = (0, math.radians(a), 0)
        else:
            toggle_lever(m, length, ang, scale, disabled=name.endswith("disabled"))
        C.render(f"{out_dir}/switch_{kind}/{name}.png")


def render_footswitch(out_dir, threads, samples_scale):
    for state in ("off", "on"):
        m = part_scene((83, 83), int(64 * samples_scale), threads)
        h = 0.12 if state == "on" else 0.26
        C.cylinder(0.3, h, 0.0, name="plunger", mat=m["chrome"], bevel=0.05, segments=4)
        C.cylinder(0.36, 0.05, 0.0, name="collar", mat=m["chrome"], verts=6, bevel=0.01)
        C.render(f"{out_dir}/footswitch/{state}.png")


def render_lamp(kind, out_dir, threads, samples_scale):
    size = {"amp": 84, "pedal": 39, "eq": 187}[kind]
    C.reset(samples=int(64 * samples_scale), threads=threads, transparent=True)
    C.camera_for_rect(size, size if kind != "eq" else 153)
    colour = {"amp": (1.0, 0.02, 0.01), "pedal": (1.0, 0.03, 0.015), "eq": (1.0, 0.55, 0.15)}[kind]
    r = {"amp": 0.26, "pedal": 0.13, "eq": 0.2}[kind]
    lens = C.principled("lens", colour, rough=0.12, emission=colour, emission_strength=1.1 if kind == "amp" else 1.6, coat=1.0)
    C.sphere(r, (0, 0, 0), name="lens", mat=lens, scale=(1, 1, 0.7))
    if kind == "amp":
        # faceted jewel in a chrome bezel
        C.cone(r * 1.0, r * 0.42, r * 0.75, 0.0, verts=12, name="jewel", mat=lens)
        C.cylinder(r * 1.25, 0.06, -0.02, name="bezel", mat=mats()["chrome"], bevel=0.02)
    C.render(f"{out_dir}/lamp_{kind}/on.png")


def render_eqbutton(out_dir, threads, samples_scale):
    for pressed in (False, True):
        for lit in (False, True):
            m = part_scene((85, 83), int(48 * samples_scale), threads)
            h = 0.12 if pressed else 0.22
            C.box(0.66, 0.64, h, (0, 0, h / 2), "cap", m["black"], bevel=0.05)
            colour = (1.0, 0.45, 0.12)
            lamp = C.principled("strip", colour, rough=0.2, emission=colour, emission_strength=5.0 if lit else 0.0)
            C.box(0.32, 0.06, 0.02, (0, 0.16, h + 0.005), "lamp", lamp, bevel=0.01)
            C.render(f"{out_dir}/eqbutton/{'in' if pressed else 'out'}_{'on' if lit else 'off'}.png")


def render_slide(out_dir, threads, samples_scale):
    for state in ("off", "on"):
        m = part_scene((81, 58), int(48 * samples_scale), threads)
        C.box(0.72, 0.36, 0.04, (0, 0, 0.02), "slot", C.principled("slot", (0.005, 0.005, 0.005), rough=0.9), bevel=0.02)
        x = 0.15 if state == "on" else -0.15
        C.box(0.34, 0.28, 0.12, (x, 0, 0.06), "slider", m["steel"], bevel=0.03)
        C.render(f"{out_dir}/slide/{state}.png")


# fader caps, rendered once and moved along their tracks by post.py
def render_fader_cap(kind, out_dir, threads, samples_scale):
    for hover in ((False, True) if kind == "mix" else (False,)):
        C.reset(samples=int(64 * samples_scale), threads=threads, transparent=True)
        if kind == "eq":
            C.camera_for_rect(48, 48)
            C.shadow_catcher()
            m = mats()
            C.box(0.4, 0.3, 0.14, (0, 0, 0.07), "cap", m["black"], bevel=0.04)
            C.box(0.4, 0.03, 0.02, (0, 0, 0.145), "line", m["cream"])
        else:
            C.camera_for_rect(64, 61)
            C.shadow_catcher()
            m = mats()
            C.box(0.34, 0.44, 0.14, (0, 0, 0.07), "cap", m["steel"] if not hover else m["chrome"], bevel=0.05)
            C.box(0.03, 0.44, 0.02, (0, 0, 0.145), "line", m["black"])
        C.render(f"{out_dir}/fadercap_{kind}/{'hover' if hover else 'plain'}.png")


# ---------------------------------------------------------------- EQ unit and cabinets
def render_eq_face(out_dir, threads, samples_scale):
    spec = layout()["eq_panel"]
    W, H = spec["reference"]
    C.reset(samples=int(40 * samples_scale), threads=threads, transparent=False)
    C.camera_for_rect(W, H)
    m = mats()
    C.box(W * C.PX + 0.2, H * C.PX + 0.2, 0.2, (0, 0, -0.2), "rack", m["panel"])
    C.box(W * C.PX - 0.3, H * C.PX - 0.3, 0.05, (0, 0, 0.0), "plate", m["panel"], bevel=0.03)
    slot = C.principled("slot", (0.003, 0.003, 0.003), rough=0.9)
    for c in spec["controls"]:
        if c["kind"] != "fader":
            continue
        x, y, w, h = c["rect"]
        ccx, ccy = px(x + w / 2, y + h / 2, W, H)
        C.box(0.07, (h - 40) * C.PX, 0.06, (ccx, ccy, 0.0), "slot", slot, bevel=0.03)
    for sx in (0.3, W * C.PX - 0.3):
        for sy in (0.3, H * C.PX - 0.3):
            C.cylinder(0.07, 0.04, 0.05, name="screw", mat=m["steel"], bevel=0.02).location = (
                sx - W * C.PX / 2, sy - H * C.PX / 2, 0.05)
    C.render(f"{out_dir}/eq/face.png")


def build_cab(m, x0, w, h, vintage, top_y):
    """One cabinet front: tolex frame with grille cloth."""
    cloth = C.principled("cloth_v" if vintage else "cloth_m",
                         (0.36, 0.3, 0.2) if vintage else (0.02, 0.02, 0.022), rough=0.85)
    C.add_bump(cloth, kind="noise", scale=900.0, strength=0.5, distance=0.003, stretch=(1.0, 0.2, 1.0))
    tol = C.principled("tolex_v" if vintage else "tolex_m",
                       (0.09, 0.035, 0.02) if vintage else (0.018, 0.018, 0.019), rough=0.6)
    C.add_bump(tol, kind="voronoi", scale=260.0, strength=0.5, distance=0.006)
    cx = x0 + w / 2
    body = C.box(w - 0.06, h, 1.0, (cx, top_y - h / 2, -0.5), "cab", tol, bevel=0.25, segments=6)
    border = 0.55
    C.box(w - 2 * border, h - 2 * border, 0.02, (cx, top_y - h / 2, 0.0), "cloth", cloth, bevel=0.01)
    C.box(w - 2 * border + 0.1, h - 2 * border + 0.1, 0.01, (cx, top_y - h / 2, -0.01), "cloth_frame",
          m["steel"] if not vintage else C.principled("brass", (0.7, 0.55, 0.3), metallic=1.0, rough=0.3), bevel=0.005)
    for sx in (-1, 1):
        for sy in (-1, 1):
            C.box(0.45, 0.45, 0.06, (cx + sx * (w / 2 - 0.25), top_y - h / 2 + sy * (h / 2 - 0.25), 0.03),
                  "corner", m["chrome"], bevel=0.06)


def render_cab(kind, out_dir, threads, samples_scale):
    W, H = 1679, 1164
    C.reset(samples=int(40 * samples_scale), threads=threads, transparent=False)
    C.camera_for_rect(W, H)
    m = mats()
    vintage = kind == "vintage"
    half = W * C.PX / 2
    for side in (0, 1):
        build_cab(m, -half + side * half, half, H * C.PX, vintage, H * C.PX / 2)
    C.render(f"{out_dir}/cab_{kind}/face.png")


def render_strip(kind, out_dir, threads, samples_scale):
    """The top of the cabinet the head stands on, for the screens that show only it."""
    W, H = {"preamp": (2551, 253), "pedals": (1678, 151), "eq": (2522, 145)}[kind]
    C.reset(samples=int(40 * samples_scale), threads=threads, transparent=False)
    C.camera_for_rect(W, H)
    m = mats()
    tall = 6.0
    build_cab(m, -W * C.PX / 2, W * C.PX, tall, False, H * C.PX / 2)
    C.render(f"{out_dir}/strip_{kind}/face.png")


def render(item, out_dir, threads=4, samples_scale=1.0):
    family, _, kind = item.partition(":")
    if family == "amp_face":
        render_amp(out_dir, threads, samples_scale)
    elif family == "pedal":
        render_pedal(kind, out_dir, threads, samples_scale)
    elif family == "switch" and kind == "slide":
        render_slide(out_dir, threads, samples_scale)
    elif family == "switch":
        render_switch(kind, out_dir, threads, samples_scale)
    elif family == "footswitch":
        render_footswitch(out_dir, threads, samples_scale)
    elif family == "lamp":
        render_lamp(kind, out_dir, threads, samples_scale)
    elif family == "eqbutton":
        render_eqbutton(out_dir, threads, samples_scale)
    elif family == "fadercap":
        render_fader_cap(kind, out_dir, threads, samples_scale)
    elif family == "eq_face":
        render_eq_face(out_dir, threads, samples_scale)
    elif family == "cab":
        render_cab(kind, out_dir, threads, samples_scale)
    elif family == "strip":
        render_strip(kind, out_dir, threads, samples_scale)
    else:
        raise SystemExit(f"unknown recipe {item}")
