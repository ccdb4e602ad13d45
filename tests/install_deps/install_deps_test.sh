#!/usr/bin/env bash
# install_deps_test.sh SCRIPT: runs the install script with stand-ins for id,
# dpkg-query, apt-get, sudo and debconf-set-selections that only record how
# they were called, on a PATH that holds nothing else of the system's.
set -uo pipefail
# The checks read their text from here-strings: under pipefail, `echo | grep -q`
# fails when grep has its match and ends before echo has written its last line
# (bash writes a line at a time), which a loaded machine lets happen.
script="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

# Builds a bin folder: real grep/env/cat, stand-ins for the rest.
# $1: "root" or a user id; $2: "sudo" to provide sudo; $3: "all" when every package is installed.
make_bin() {
    local bin="$work/$case_name/bin"
    mkdir -p "$bin"
    for tool in grep env cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
    local uid=0; [ "$1" = root ] || uid="$1"
    printf '#!/bin/bash\n[ "$1" = -u ] && echo %s || echo "uid=%s"\n' "$uid" "$uid" > "$bin/id"
    if [ "$3" = all ]; then
        printf '#!/bin/bash\necho -n "install ok installed"\n' > "$bin/dpkg-query"
    else
        # sox, xdotool and xdg-utils (the program's xdg-open) are missing, everything else is installed.
        printf '#!/bin/bash\nfor a; do case "$a" in sox|xdotool|xdg-utils) exit 1;; esac; done\necho -n "install ok installed"\n' > "$bin/dpkg-query"
    fi
    local log="$work/$case_name/calls"
    for tool in apt-get debconf-set-selections; do
        printf '#!/bin/bash\necho "%s $*" >> %s\n[ "%s" = debconf-set-selections ] && cat >> %s.stdin\nexit 0\n' "$tool" "$log" "$tool" "$log" > "$bin/$tool"
    done
    if [ "$2" = sudo ]; then
        printf '#!/bin/bash\necho "sudo $*" >> %s\n[ "$1" = debconf-set-selections ] && cat > /dev/null\nexit 0\n' "$log" > "$bin/sudo"
    fi
    chmod +x "$bin"/*
    echo "$bin"
}

run_case() { # name uid sudo? installed?
    case_name="$1"
    local bin; bin="$(make_bin "$2" "$3" "$4")"
    PATH="$bin" /bin/bash "$script" > "$work/$case_name/out" 2> "$work/$case_name/err"
    status=$?
    calls="$(cat "$work/$case_name/calls" 2>/dev/null || true)"
    err="$(cat "$work/$case_name/err")"
}

run_case root-without-sudo root none missing
[ "$status" -eq 0 ] || fail "exit $status: $err"
grep -qx "apt-get update" <<< "$calls" || fail "no plain 'apt-get update': $calls"
grep -qx "apt-get install -y --no-install-recommends xdotool sox xdg-utils" <<< "$calls" || fail "no install of the missing packages: $calls"
grep -q "^debconf-set-selections" <<< "$calls" || fail "debconf answer not given"
grep -q "jackd/tweak_rt_limits boolean false" "$work/$case_name/calls.stdin" 2>/dev/null || fail "jackd question not answered"
grep -q "^sudo" <<< "$calls" && fail "sudo called as root"

run_case user-with-sudo 1000 sudo missing
[ "$status" -eq 0 ] || fail "exit $status: $err"
grep -qx "sudo apt-get update" <<< "$calls" || fail "no 'sudo apt-get update': $calls"
grep -qx "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends xdotool sox xdg-utils" <<< "$calls" || fail "no sudo install: $calls"
grep -q "^apt-get" <<< "$calls" && fail "apt-get called without sudo"

run_case user-without-sudo 1000 none missing
[ "$status" -ne 0 ] || fail "exit status 0"
[ -z "$calls" ] || fail "programs called: $calls"
[ "$(echo "$err" | wc -l)" -eq 1 ] || fail "error is not one line: $err"
grep -q "xdotool sox xdg-utils" <<< "$err" || fail "error does not name the missing packages: $err"
grep -q "apt-get install" <<< "$err" || fail "error does not give the install command: $err"

run_case nothing-missing 1000 none all
[ "$status" -eq 0 ] || fail "exit $status: $err"
[ -z "$calls" ] || fail "programs called although nothing is missing: $calls"

[ "$failures" -eq 0 ] && echo "install-deps: all cases passed"
exit "$failures"
