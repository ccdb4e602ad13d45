#!/usr/bin/env bash
# run-app.sh [program arguments...]: installs what is needed, builds the Release
# configuration and starts the desktop program.
# KX_BUILD_DIR chooses the build folder (default: build/ in the repository).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KX_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"

app="$build/app/MorVane100_artefacts/Release/MorVane100"
if [ ! -x "$app" ]; then
    echo "run-app.sh: the build produced no program at $app" >&2
    exit 1
fi
exec "$app" "$@"
