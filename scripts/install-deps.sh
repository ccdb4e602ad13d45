#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Works as root and through sudo.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source nlohmann-json3-dev
    libasound2-dev libjack-jackd2-dev libcurl4-gnutls-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth jackd2 jack-tools openbox xdotool x11-utils sox python3
)

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    # jackd2 asks whether to enable real-time priority; answer no without a prompt.
    echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections
    $SUDO apt-get update
    $SUDO -E apt-get install -y --no-install-recommends "${missing[@]}"
fi
