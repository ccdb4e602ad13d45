#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: unit tests,
# GUI tests under Xvfb and the end-to-end test with a JACK dummy device.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${KX_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build"

export QT_QPA_PLATFORM=offscreen
# GUI tests need an X display; the whole run shares one virtual server. By
# default the server resets whenever its last client leaves, and a test program
# that connects during a reset loses its connection: -noreset keeps it up.
xvfb-run -a -s "-screen 0 2560x1600x24 -noreset" \
    ctest --test-dir "$build" --output-on-failure --timeout 600 -j "$(nproc)"
