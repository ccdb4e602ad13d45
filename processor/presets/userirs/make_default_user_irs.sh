#!/usr/bin/env bash
# Makes the user IRs that the "Default Preset" block carries in its two slots:
# the stock IR of each of the preset's cabinets (its microphone and position)
# at 44.1 kHz, 4096 samples, 16-bit mono, as the cabinet stage builds it
# (energy-normalised).  Run from anywhere after a build; needs sox.
#
#   processor/presets/userirs/make_default_user_irs.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-$here/../../../build}"
render="$build/tools/stage_render/stage_render"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

sox -n -r 44100 -c 1 -b 16 "$work/silence.wav" trim 0 0.1
"$render" cabinet "$work/silence.wav" "$work/out.wav" --set Speaker-Left-Microphone=1 \
    --set Speaker-Left-Mic-X-Position=0.85 --set Speaker-Left-Mic-Distance=0.15 --set Speaker-Left-Mic-Angle=16 \
    --set Speaker-Mix=0 --save-ir "$work/left.wav" >/dev/null
"$render" cabinet "$work/silence.wav" "$work/out.wav" --set Speaker-Right-Microphone=0 \
    --set Speaker-Right-Mic-X-Position=0.96 --set Speaker-Right-Mic-Distance=0.13 --set Speaker-Right-Mic-Angle=17 \
    --set Speaker-Mix=100 --save-ir "$work/right.wav" >/dev/null
for side in left right; do
    # No dither: the same samples on every run.
    sox -D "$work/$side.wav" -r 44100 -c 1 -b 16 "$here/default_$side.wav" trim 0 4096s
done
soxi "$here/default_left.wav" "$here/default_right.wav" | grep -E "Input File|Sample Rate|Duration|Precision"
