#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test
# (xdg-utils: the program opens folders, web pages and documents through xdg-open).
# Works as root (no sudo needed) and as a user through sudo; a user without
# sudo is told which packages are missing and how to install them.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source nlohmann-json3-dev
    libasound2-dev libjack-jackd2-dev libcurl4-gnutls-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth jackd2 jack-tools openbox xdotool x11-utils wmctrl sox python3
    xdg-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

[ "${#missing[@]}" -eq 0 ] && exit 0

# as_root runs its arguments as root: directly when we are root, through sudo otherwise.
if [ "$(id -u)" -eq 0 ]; then
    as_root() { "$@"; }
elif command -v sudo >/dev/null 2>&1; then
    as_root() { sudo "$@"; }
else
    echo "install-deps: missing packages: ${missing[*]}; install them as root with: apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
fi

# jackd2 asks whether to enable real-time priority; answer no without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | as_root debconf-set-selections
as_root apt-get update
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
