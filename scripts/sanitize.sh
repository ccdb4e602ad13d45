#!/usr/bin/env bash
# sanitize.sh [thread|address] [TEST_PROGRAM...]
#
# Builds test programs with clang 14 and a sanitizer (ThreadSanitizer unless
# told otherwise) in build-<kind>/ and runs them.  Without program names it
# runs the processor's test set: the processor, its real-time tests, the chain
# stages it drives, the cabinet and the speaker dynamics, and the processor base
# with the state manager.  A developer's tool, not part of CI: it needs Debian's
# clang-14 and libclang-rt-14-dev.  Exits non-zero on the first report.
#
#   scripts/sanitize.sh                      # ThreadSanitizer, the processor's test set
#   scripts/sanitize.sh thread processor_tests
#   JOBS=2 scripts/sanitize.sh address
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-thread}"
shift || true
case "$kind" in
    thread|address) ;;
    *) echo "sanitize.sh: the sanitizer is thread or address, not '$kind'" >&2; exit 2 ;;
esac

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    programs=(processor_tests realtime_tests kx_cabinet_tests kx_speaker_tests kx_stage_base_tests
              kx_overdrive_tests kx_amp_stage_tests kx_core_base_tests kx_core_state_tests)
fi

for tool in clang-14 clang++-14; do
    command -v "$tool" >/dev/null 2>&1 || { echo "sanitize.sh: $tool is missing (apt-get install clang-14 libclang-rt-14-dev)" >&2; exit 2; }
done

build="$root/build-$kind"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
flags="-fsanitize=$kind -fno-omit-frame-pointer"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=$kind" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=$kind" \
    -DKX_BUILD_BENCHMARKS=OFF -DKX_BUILD_TOOLS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "${JOBS:-4}" --target "${programs[@]}"

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 ${ASAN_OPTIONS:-}"
status=0
for program in "${programs[@]}"; do
    path="$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)"
    if [ -z "$path" ]; then
        echo "sanitize.sh: no program $program in $build" >&2
        exit 2
    fi
    echo "== $program ($kind sanitizer)"
    # Each program gets its own home, as under ctest.
    home="$build/sanitize-home/$program"
    mkdir -p "$home"
    if ! KX_TEST_HOME="$home" "$path" --gtest_brief=1; then
        status=1
        break
    fi
done
exit $status
