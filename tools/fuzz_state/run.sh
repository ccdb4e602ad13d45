#!/usr/bin/env bash
# run.sh SECONDS [BUILD_DIR] [TARGET] [RUNS]: fuzzes one reader for SECONDS (or
# until RUNS inputs), starting from its checked-in corpus; new inputs go to
# BUILD_DIR/fuzz-corpus/TARGET (not checked in). An input that runs longer than
# KX_FUZZ_TIMEOUT seconds (default 120: on a loaded machine a short limit
# mistakes waiting for a core for a hang) is kept as a "timeout" finding.
#   TARGET: state (default), store_document, settings, properties, preset_file, user_ir
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:-600}"
build="${2:-$here/../../build-fuzz}"
target="${3:-state}"
runs="${4:--1}"
seeds="$here/corpus"
[[ "$target" != state ]] && seeds="$here/corpus-$target"
work="$build/fuzz-corpus/$target"
mkdir -p "$work" "$build/fuzz-artifacts/$target"
# The readers write files on every input: a home in memory (KX_FUZZ_HOME, for
# example below /dev/shm) keeps the disk out of the way.
home="${KX_FUZZ_HOME:-$build/fuzz-home}/$target"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DOCUMENTS_DIR="$home/Documents"
mkdir -p "$HOME"
exec "$build/tools/fuzz_state/kx_fuzz_$target" -max_total_time="$seconds" -runs="$runs" -max_len=65536 -rss_limit_mb=4096 -timeout="${KX_FUZZ_TIMEOUT:-120}" \
    -artifact_prefix="$build/fuzz-artifacts/$target/" -print_final_stats=1 "$work" "$seeds"
