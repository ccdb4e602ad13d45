# Shared scene set-up for every rendered picture: one orthographic camera looking
# straight down (-Z) at the equipment's face, one key light from the upper left,
# and a handful of materials. One Blender unit is 100 pixels of the reference design,
# so a model made in units renders at the pixel size the editor expects.
import math
import os
import sys

import bpy

PX = 0.01  # Blender units per pixel

# The key light: from the upper left of the picture and in front of it.
# Every picture uses this same direction, so shadows agree across panels.
KEY_AZIMUTH_DEG = 135.0   # measured from +X (right) towards +Y (up the picture)
KEY_ELEVATION_DEG = 58.0


def args_after_dashes():
    return sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []


def reset(samples=48, threads=4, transparent=True):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    scene.cycles.use_denoising = False
    scene.cycles.use_adaptive_sampling = True
    scene.cycles.adaptive_threshold = 0.02
    scene.cycles.max_bounces = 6
    scene.cycles.glossy_bounces = 3
    scene.cycles.transmission_bounces = 4
    scene.cycles.diffuse_bounces = 2
    scene.cycles.filter_width = 1.2
    scene.render.threads_mode = "FIXED"
    scene.render.threads = threads
    scene.render.film_transparent = transparent
    scene.render.resolution_percentage = 100
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGBA" if transparent else "RGB"
    scene.render.image_settings.color_depth = "8"
    scene.view_settings.view_transform = "Filmic"
    scene.view_settings.look = "Medium High Contrast"
    scene.view_settings.exposure = -0.5
    world = bpy.data.worlds.new("World")
    scene.world = world
    world.use_nodes = True
    bg = world.node_tree.nodes["Background"]
    bg.inputs[0].default_value = (0.09, 0.09, 0.1, 1.0)
    bg.inputs[1].default_value = 1.0
    add_key_light()
    add_reflection_card()
    return scene


def add_reflection_card():
    """A soft bright card above the equipment that only glossy rays see: chrome and
    metal get something to reflect, while all shading and shadows still come from
    the one key light."""
    bpy.ops.mesh.primitive_plane_add(size=60.0, location=(-12.0, 12.0, 30.0))
    card = bpy.context.active_object
    card.name = "ReflectionCard"
    card.rotation_euler = (math.radians(-20), math.radians(-20), 0)
    mat = bpy.data.materials.new("card")
    mat.use_nodes = True
    nt = mat.node_tree
    em = nt.nodes.new("ShaderNodeEmission")
    em.inputs[1].default_value = 0.9
    grad = nt.nodes.new("ShaderNodeTexGradient")
    grad.gradient_type = "SPHERICAL"
    coord = nt.nodes.new("ShaderNodeTexCoord")
    mapn = nt.nodes.new("ShaderNodeMapping")
    mapn.inputs["Scale"].default_value = (0.04, 0.04, 0.04)
    nt.links.new(coord.outputs["Object"], mapn.inputs["Vector"])
    nt.links.new(mapn.outputs["Vector"], grad.inputs["Vector"])
    nt.links.new(grad.outputs["Fac"], em.inputs[1])
    nt.links.new(em.outputs[0], nt.nodes["Material Output"].inputs[0])
    card.data.materials.append(mat)
    card.visible_camera = False
    card.visible_diffuse = False
    card.visible_shadow = False
    card.visible_transmission = False
    card.visible_volume_scatter = False
    return card


def add_key_light(strength=4.0, angle_deg=11.0):
    az = math.radians(KEY_AZIMUTH_DEG)
    el = math.radians(KEY_ELEVATION_DEG)
    # direction the light travels (towards the face)
    d = (-math.cos(el) * math.cos(az), -math.cos(el) * math.sin(az), -math.sin(el))
    sun = bpy.data.lights.new("Key", type="SUN")
    sun.energy = strength
    sun.angle = math.radians(angle_deg)
    obj = bpy.data.objects.new("Key", sun)
    bpy.context.scene.collection.objects.link(obj)
    # point the sun's -Z along d
    from mathutils import Vector
    obj.rotation_euler = Vector(d).to_track_quat("-Z", "Y").to_euler()
    return obj


def camera_for_rect(width_px, height_px, centre=(0.0, 0.0), height=50.0):
    """Orthographic camera whose picture is width_px x height_px pixels and whose
    centre lies at `centre` (in units)."""
    scene = bpy.context.scene
    scene.render.resolution_x = int(width_px)
    scene.render.resolution_y = int(height_px)
    cam_data = bpy.data.cameras.new("Camera")
    cam_data.type = "ORTHO"
    cam_data.ortho_scale = max(width_px, height_px) * PX
    cam_data.clip_start = 0.1
    cam_data.clip_end = 200.0
    cam = bpy.data.objects.new("Camera", cam_data)
    cam.location = (centre[0], centre[1], height)
    scene.collection.objects.link(cam)
    scene.camera = cam
    return cam


def shadow_catcher(size=100.0, z=0.0):
    bpy.ops.mesh.primitive_plane_add(size=size, location=(0, 0, z))
    plane = bpy.context.active_object
    plane.name = "ShadowCatcher"
    plane.is_shadow_catcher = True
    plane.data.materials.append(principled("catcher", (0.2, 0.2, 0.2), rough=0.9))
    return plane


def principled(name, colour, metallic=0.0, rough=0.5, spec=0.5, aniso=0.0, emission=None,
               emission_strength=0.0, alpha=1.0, coat=0.0):
    mat = bpy.data.materials.new(name)
    mat.use_nodes = True
    b = mat.node_tree.nodes["Principled BSDF"]
    b.inputs["Base Color"].default_value = (*colour, 1.0)
    b.inputs["Metallic"].default_value = metallic
    b.inputs["Roughness"].default_value = rough
    b.inputs["Specular"].default_value = spec
    b.inputs["Anisotropic"].default_value = aniso
    b.inputs["Clearcoat"].default_value = coat
    b.inputs["Clearcoat Roughness"].default_value = 0.08
    if emission is not None:
        b.inputs["Emission"].default_value = (*emission, 1.0)
        b.inputs["Emission Strength"].default_value = emission_strength
    if alpha < 1.0:
        b.inputs["Alpha"].default_value = alpha
        mat.blend_method = "BLEND"
    return mat


def add_bump(mat, kind="noise", scale=40.0, strength=0.15, detail=4.0, distance=0.02,
             stretch=(1.0, 1.0, 1.0)):
    """Adds a procedural bump (noise grain, brushed lines, rings, weave) to a material."""
    nt = mat.node_tree
    b = nt.nodes["Principled BSDF"]
    coord = nt.nodes.new("ShaderNodeTexCoord")
    mapping = nt.nodes.new("ShaderNodeMapping")
    mapping.inputs["Scale"].default_value = stretch
    nt.links.new(coord.outputs["Object"], mapping.inputs["Vector"])
    if kind == "noise":
        tex = nt.nodes.new("ShaderNodeTexNoise")
        tex.inputs["Scale"].default_value = scale
        tex.inputs["Detail"].default_value = detail
        out = tex.outputs["Fac"]
    elif kind == "voronoi":
        tex = nt.nodes.new("ShaderNodeTexVoronoi")
        tex.feature = "F1"
        tex.inputs["Scale"].default_value = scale
        out = tex.outputs["Distance"]
    elif kind == "rings":
        tex = nt.nodes.new("ShaderNodeTexWave")
        tex.wave_type = "RINGS"
        tex.inputs["Scale"].default_value = scale
        tex.inputs["Distortion"].default_value = 0.6
        tex.inputs["Detail"].default_value = 2.0
        out = tex.outputs["Fac"]
    elif kind == "ribs":
        # vertical ribs around a cylinder: use the angle around Z
        sep = nt.nodes.new("ShaderNodeSeparateXYZ")
        nt.links.new(coord.outputs["Object"], sep.inputs[0])
        atan = nt.nodes.new("ShaderNodeMath")
        atan.operation = "ARCTAN2"
        nt.links.new(sep.outputs["Y"], atan.inputs[0])
        nt.links.new(sep.outputs["X"], atan.inputs[1])
        mul = nt.nodes.new("ShaderNodeMath")
        mul.operation = "MULTIPLY"
        mul.inputs[1].default_value = scale
        nt.links.new(atan.outputs[0], mul.inputs[0])
        sine = nt.nodes.new("ShaderNodeMath")
        sine.operation = "SINE"
        nt.links.new(mul.outputs[0], sine.inputs[0])
        out = sine.outputs[0]
        tex = None
    else:
        raise ValueError(kind)
    if tex is not None:
        nt.links.new(mapping.outputs["Vector"], tex.inputs["Vector"])
    bump = nt.nodes.new("ShaderNodeBump")
    bump.inputs["Strength"].default_value = strength
    bump.inputs["Distance"].default_value = distance
    nt.links.new(out, bump.inputs["Height"])
    nt.links.new(bump.outputs["Normal"], b.inputs["Normal"])
    return mat


def assign(obj, mat):
    obj.data.materials.clear()
    obj.data.materials.append(mat)
    return obj


def smooth(obj, bevel=0.0, segments=3, angle=35.0):
    if bevel > 0:
        m = obj.modifiers.new("Bevel", "BEVEL")
        m.width = bevel
        m.segments = segments
        m.limit_method = "ANGLE"
        m.angle_limit = math.radians(angle)
    for p in obj.data.polygons:
        p.use_smooth = True
    obj.data.use_auto_smooth = True
    obj.data.auto_smooth_angle = math.radians(angle)
    return obj


def cylinder(r, depth, z0, verts=96, name="cyl", mat=None, bevel=0.0, segments=3):
    bpy.ops.mesh.primitive_cylinder_add(vertices=verts, radius=r, depth=depth,
                                        location=(0, 0, z0 + depth / 2))
    o = bpy.context.active_object
    o.name = name
    smooth(o, bevel, segments)
    if mat:
        assign(o, mat)
    return o


def cone(r1, r2, depth, z0, verts=96, name="cone", mat=None, bevel=0.0):
    bpy.ops.mesh.primitive_cone_add(vertices=verts, radius1=r1, radius2=r2, depth=depth,
                                    location=(0, 0, z0 + depth / 2))
    o = bpy.context.active_object
    o.name = name
    smooth(o, bevel)
    if mat:
        assign(o, mat)
    return o


def box(sx, sy, sz, loc, name="box", mat=None, bevel=0.0, segments=3):
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=loc)
    o = bpy.context.active_object
    o.name = name
    o.scale = (sx, sy, sz)
    bpy.ops.object.transform_apply(scale=True)
    smooth(o, bevel, segments)
    if mat:
        assign(o, mat)
    return o


def sphere(r, loc, name="sphere", mat=None, scale=(1, 1, 1)):
    bpy.ops.mesh.primitive_uv_sphere_add(segments=64, ring_count=32, radius=r, location=loc)
    o = bpy.context.active_object
    o.name = name
    o.scale = scale
    bpy.ops.object.transform_apply(scale=True)
    smooth(o)
    if mat:
        assign(o, mat)
    return o


def parent_all(objs, parent):
    for o in objs:
        o.parent = parent


def render(path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    scene = bpy.context.scene
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)


def render_frames(path_prefix, count, set_frame):
    """Renders `count` frames; set_frame(i) poses the scene for frame i."""
    for i in range(count):
        set_frame(i)
        render(f"{path_prefix}{i:03d}.png")
