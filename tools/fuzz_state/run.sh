#!/usr/bin/env bash
# run.sh SECONDS [BUILD_DIR]: fuzzes the state readers for SECONDS, starting from
# the checked-in corpus; new inputs go to BUILD_DIR/fuzz-corpus (not checked in).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
seconds="${1:-600}"
build="${2:-$here/../../build-fuzz}"
work="$build/fuzz-corpus"
mkdir -p "$work" "$build/fuzz-artifacts"
export HOME="$build/fuzz-home" XDG_CONFIG_HOME="$build/fuzz-home/.config" XDG_DOCUMENTS_DIR="$build/fuzz-home/Documents"
mkdir -p "$HOME"
exec "$build/tools/fuzz_state/kx_fuzz_state" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=4096 -timeout=10 \
    -artifact_prefix="$build/fuzz-artifacts/" -print_final_stats=1 "$work" "$here/corpus"
