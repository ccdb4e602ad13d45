#!/usr/bin/env bash
# build.sh [BUILD_DIR]: builds the state fuzzer with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer on every target (JUCE included), and libFuzzer
# coverage on all of it.  Needs Debian's clang and libclang-rt-14-dev.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build-fuzz}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKX_FUZZ=ON -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCHMARKS=OFF
targets=(kx_fuzz_state kx_fuzz_store_document kx_fuzz_settings kx_fuzz_properties kx_fuzz_preset_file kx_fuzz_user_ir)
[[ $# -ge 2 ]] && targets=("${@:2}") # build.sh BUILD_DIR TARGET...: only those
cmake --build "$build" --target "${targets[@]}" --parallel "${KX_JOBS:-4}"
for t in "${targets[@]}"; do echo "$build/tools/fuzz_state/$t"; done
