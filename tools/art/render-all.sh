#!/bin/sh
# Renders every 3D picture and then builds all assets.
#   tools/art/render-all.sh [RAW_DIR]          (default: tools/art/cache/raw)
# Set ART_THREADS (default 4) and run under nice on a shared machine.
set -e
here=$(cd "$(dirname "$0")" && pwd)
raw=${1:-$here/cache/raw}
blender=${BLENDER:-blender}
recipes="knob:amp knob:pedal knob:small knob:zolt switch:power switch:mini switch:pedal switch:slide \
footswitch lamp:amp lamp:pedal eqbutton fadercap:eq fadercap:mix amp_face \
pedal:vaz1 pedal:saffrel pedal:delay pedal:reverb eq_face cab:modern cab:vintage \
strip:preamp strip:pedals strip:eq mic:dyn57 mic:tube67 mic:dyn7 mic:ribbon mic:dynr20"
for r in $recipes; do
    start=$(date +%s)
    nice -n 10 "$blender" -b --python-exit-code 1 -P "$here/blender/render.py" -- "$raw" "$r" > "$raw.log" 2>&1 \
        || { echo "render $r failed, see $raw.log"; exit 1; }
    echo "$r: $(( $(date +%s) - start )) s"
done
/usr/bin/python3 "$here/svg_icons.py"
/usr/bin/python3 "$here/post.py" "$raw" all
