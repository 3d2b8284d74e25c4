#!/usr/bin/env bash
# The window program's command line. --help, --version, mistakes and a start without any display
# are answered with no display at all; FILE, "-- -name.gb" and a name that is not UTF-8 start the
# window (offscreen) and must reach the core's open with the name's exact bytes, seen with strace.
#   check_command_line.sh <tintora> <version>
set -euo pipefail

program=$1 version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-cmdline.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the program with no display of any kind; sets status, out and err.
run_headless() {
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" \
        >"$work/out" 2>"$work/err" </dev/null || status=$?
    out=$(cat "$work/out") err=$(cat "$work/err")
}

expect_usage_error() {
    local what=$1 message=$2
    shift 2
    run_headless "$@"
    [ "$status" -eq 2 ] || fail "$what: status $status, expected 2"
    [ -z "$out" ] || fail "$what: wrote to standard output: $out"
    [ "$(head -n 1 "$work/err")" = "tintora: $message" ] || fail "$what: first line of stderr: $err"
    grep -q '^Usage: .*tintora \[options\] \[FILE\]$' "$work/err" || fail "$what: no usage on stderr"
}

for option in --help -h; do
    run_headless "$option"
    [ "$status" -eq 0 ] || fail "$option: status $status"
    grep -q '^Usage: .*tintora \[options\] \[FILE\]$' "$work/out" || fail "$option: no usage line: $out"
    for shown in '-h, --help' '-v, --version' 'FILE'; do
        grep -qF -- "$shown" "$work/out" || fail "$option: usage lacks '$shown'"
    done
    [ -z "$err" ] || fail "$option: wrote to standard error: $err"
done

for option in --version -v; do
    run_headless "$option"
    [ "$status" -eq 0 ] && [ "$out" = "tintora $version" ] && [ -z "$err" ] ||
        fail "$option: status $status, stdout '$out', stderr '$err'"
done

expect_usage_error "--bogus" "Unknown option 'bogus'." --bogus
expect_usage_error "a bogus option beside FILE" "Unknown option 'bogus'." rom.gb --bogus
expect_usage_error "-name.gb without --" "Unknown options: n, a, m, e, ., g, b." -name.gb
expect_usage_error "two files" "Only one FILE can be opened." one.gb two.gb
expect_usage_error "two files after --" "Only one FILE can be opened." -- one.gb -two.gb

# A window program started where there is no display says so and fails; it does not abort.
run_headless "$work/rom.gb"
[ "$status" -eq 1 ] || fail "no display: status $status, expected 1 ($err)"
grep -q '^tintora: cannot open a window: ' "$work/err" || fail "no display: stderr: $err"
status=0
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb DISPLAY=:unreachable "$program" \
    >"$work/out" 2>"$work/err" </dev/null || status=$?
[ "$status" -eq 1 ] || fail "unreachable display: status $status, expected 1: $(cat "$work/err")"
grep -q '^tintora: cannot open a window: ' "$work/err" || fail "unreachable display: $(cat "$work/err")"

# Starts the window offscreen on the arguments (run in `folder`) and waits until the core opens
# `expected` (an absolute name) for reading and writing, as it loads an image, then ends the
# program.
expect_open() {
    local what=$1 folder=$2 expected=$3
    shift 3
    local hex log=$work/strace.log
    hex=$(printf '%s' "$expected" | od -An -v -tx1 | tr -d ' \n' | sed 's/../\\\\x&/g')
    rm -f "$log"
    (cd "$folder" && QT_QPA_PLATFORM=offscreen exec strace -f -qq -xx -e trace=openat -o "$log" \
        timeout 30 "$program" "$@" >"$work/run.out" 2>&1) &
    local tracer=$! found= pid
    for _ in $(seq 1 150); do
        if found=$(grep -E "openat\(AT_FDCWD, \"$hex\", O_RDWR[|A-Z_]*\) = [0-9]+$" "$log" 2>/dev/null); then
            break
        fi
        kill -0 "$tracer" 2>/dev/null || break
        sleep 0.1
    done
    # The traced program is the one that opened the file; timeout ends it otherwise.
    pid=$(awk '{ print $1; exit }' <<<"$found")
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    wait "$tracer" 2>/dev/null || true
    [ -n "$found" ] || fail "$what: the core never opened $(printf '%q' "$expected"): $(grep -F "$hex" "$log" | head -n 3; cat "$work/run.out")"
}

mkdir -p "$work/files"
printf 'rom' >"$work/files/rom.gb"
printf 'rom' >"$work/files/-name.gb"
bad=$(printf 'bad\xff.gb')
printf 'rom' >"$work/files/$bad"
expect_open "FILE" / "$work/files/rom.gb" "$work/files/rom.gb"
expect_open "a relative FILE" "$work/files" "$work/files/rom.gb" rom.gb
expect_open "a relative FILE with ./" "$work/files" "$work/files/rom.gb" ./rom.gb
expect_open "-- -name.gb" "$work/files" "$work/files/-name.gb" -- -name.gb
expect_open "a name that is not UTF-8" "$work/files" "$work/files/$bad" "$bad"
expect_open "an absolute name that is not UTF-8" / "$work/files/$bad" "$work/files/$bad"

[ "$failures" -eq 0 ] || exit 1
echo "PASS: --help, --version, refused command lines, no display, FILE, -- -name.gb, non-UTF-8 names"
