#!/usr/bin/env bash
# sanitize.sh [asan|tsan|all] [TEST_PROGRAM...]: builds with clang 14 and runs
# the tests under sanitizers.
#   asan: AddressSanitizer + UndefinedBehaviorSanitizer (every target, JUCE
#         included); runs the unit tests and, under Xvfb, the GUI tests. The
#         build carries libFuzzer's coverage too and so also holds the fuzz
#         targets of tools/fuzz_state (run them with tools/fuzz_state/run.sh
#         SECONDS BUILD_ROOT/asan TARGET).
#   tsan: ThreadSanitizer; runs the unit tests (every program that starts a
#         thread: state and presets, practice tools, store-version check,
#         processor and its stages, settings).
# With program names (for example `sanitize.sh tsan processor_tests
# realtime_tests`) only those test programs are built and run, under Xvfb, so
# that GUI test programs (kx_editor_tests ...) can be named too; that is much
# quicker. "address" and "thread" are accepted for asan and tsan.
# The builds go to KX_SANITIZE_BUILD (default build-sanitize/). Any report ends
# the test that caused it and fails the script; options given in the
# environment's ASAN_OPTIONS, UBSAN_OPTIONS or TSAN_OPTIONS come last and win
# (TSAN_OPTIONS=halt_on_error=0 runs on and lists every report). Needs Debian's clang (14) and
# libclang-rt-14-dev (not part of scripts/install-deps.sh: CI does not run this
# script, see the README's "Sanitizers and fuzzing").
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
what="${1:-all}"
shift || true
programs=("$@")
case "$what" in
    address) what=asan ;;
    thread) what=tsan ;;
    asan|tsan|all) ;;
    *) echo "sanitize.sh: asan, tsan or all, not '$what'" >&2; exit 2 ;;
esac
for tool in clang clang++; do
    command -v "$tool" >/dev/null 2>&1 || { echo "sanitize.sh: $tool is missing (apt-get install clang libclang-rt-14-dev)" >&2; exit 2; }
done
buildRoot="${KX_SANITIZE_BUILD:-$root/build-sanitize}"
jobs="${KX_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

configure_and_build () # name, sanitizer flags, extra cmake arguments...
{
    local build="$buildRoot/$1" flags="$2 -fno-omit-frame-pointer -g"
    shift 2
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
        -DKX_BUILD_BENCHMARKS=OFF "$@" >/dev/null
    if [ ${#programs[@]} -gt 0 ]; then
        cmake --build "$build" --parallel "$jobs" --target "${programs[@]}"
    else
        cmake --build "$build" --parallel "$jobs"
    fi
}

run_tests () # build folder, ctest label, [xvfb]
{
    local build="$1" label="$2" prefix=()
    [ "${3:-}" = xvfb ] && prefix=(xvfb-run -a -s "-screen 0 2560x1600x24")
    if [ ${#programs[@]} -eq 0 ]; then
        "${prefix[@]}" ctest --test-dir "$build" -L "$label" -j "$jobs" --timeout 900 --output-on-failure
        return
    fi
    local program path status=0
    for program in "${programs[@]}"; do
        path="$(find "$build" -type f -name "$program" -perm -u+x | head -n 1)"
        [ -n "$path" ] || { echo "sanitize.sh: no program $program in $build" >&2; return 2; }
        echo "== $program"
        # Each program gets its own home, as under ctest.
        mkdir -p "$build/sanitize-home/$program"
        KX_TEST_HOME="$build/sanitize-home/$program" "${prefix[@]}" "$path" --gtest_brief=1 || status=1
    done
    return $status
}

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/sanitize-ubsan.supp${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize-lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/scripts/sanitize-tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

status=0
if [[ "$what" == asan || "$what" == all ]]; then
    configure_and_build asan "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" -DKX_FUZZ=ON -DKX_BUILD_TOOLS=ON -DKX_BUILD_TESTS=ON
    if [ ${#programs[@]} -gt 0 ]; then
        run_tests "$buildRoot/asan" unit xvfb || status=1
    else
        run_tests "$buildRoot/asan" unit || status=1
        run_tests "$buildRoot/asan" gui xvfb || status=1
    fi
fi
if [[ "$what" == tsan || "$what" == all ]]; then
    configure_and_build tsan "-fsanitize=thread" -DKX_BUILD_TOOLS=OFF -DKX_BUILD_TESTS=ON
    if [ ${#programs[@]} -gt 0 ]; then
        run_tests "$buildRoot/tsan" unit xvfb || status=1
    else
        run_tests "$buildRoot/tsan" unit || status=1
    fi
fi
exit "$status"
