#!/bin/bash
# Renders two seconds of the guitar DI through every stage that stage_render
# lists, and checks that a bad parameter ID is refused.
#   render_every_stage.sh STAGE_RENDER
set -u
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

stages=$("$tool" --list | awk '/^stages:/ { listed = 1; next } listed { print $1 }')
[ -n "$stages" ] || { echo "no stages listed"; exit 1; }

for stage in $stages; do
    if ! "$tool" "$stage" guitar-di:2 "$work/$stage.wav" --oversample 2 > "$work/$stage.log" 2>&1; then
        echo "FAIL: $stage"; cat "$work/$stage.log"; status=1; continue
    fi
    size=$(stat -c %s "$work/$stage.wav")
    if [ "$size" -lt 100000 ]; then
        echo "FAIL: $stage wrote only $size bytes"; status=1; continue
    fi
    echo "ok: $stage ($(tail -n 1 "$work/$stage.log"))"
done

if "$tool" vaz1 guitar-di:1 "$work/x.wav" --set No-Such-Parameter=1 > /dev/null 2>&1; then
    echo "FAIL: an unknown parameter ID was accepted"; status=1
fi
exit $status
