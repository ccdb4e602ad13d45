# Entry point run inside Blender:
#   blender -b --python-exit-code 1 -P tools/art/blender/render.py -- OUT_DIR RECIPE[:frames] ...
# Renders the raw pictures of the named recipes into OUT_DIR; tools/art/post.py turns
# them into the committed assets. Recipes: knob:amp knob:pedal knob:small knob:zolt,
# switch:power switch:mini switch:pedal switch:slide footswitch lamp:amp lamp:pedal
# lamp:eq eqbutton amp_face pedal:vaz1 pedal:saffrel pedal:delay pedal:reverb
# cab:modern cab:vintage eq_face fader:eq fader:mix mic:<kind>.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import common as C  # noqa: E402


def main():
    args = C.args_after_dashes()
    if len(args) < 2:
        print("usage: render.py -- OUT_DIR RECIPE[@i,j,...] ...")
        sys.exit(2)
    out_dir = os.path.abspath(args[0])
    threads = int(os.environ.get("ART_THREADS", "4"))
    samples_scale = float(os.environ.get("ART_SAMPLES_SCALE", "1.0"))
    for item in args[1:]:
        only = None
        if "@" in item:
            item, idx = item.split("@", 1)
            only = [int(v) for v in idx.split(",")]
        family, _, kind = item.partition(":")
        if family == "knob":
            import knobs
            knobs.render_knob(kind, out_dir, threads=threads, samples=int(64 * samples_scale), only=only,
                              layered=os.environ.get("ART_KNOB_LAYERED") == "1" or kind != "amp")
        elif family == "mic":
            import mics
            mics.render_mic(kind, out_dir, threads=threads,
                            samples=int(48 * samples_scale), only=only)
        else:
            import parts
            parts.render(item, out_dir, threads=threads, samples_scale=samples_scale)


main()
