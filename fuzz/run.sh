#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time from a small seed
# corpus made here. A crash, a sanitizer report or a mismatch with the reference rule fails the
# run; the input that caused it is kept in the build folder's artifacts/.
#   fuzz/run.sh [SECONDS] [BUILD_DIR]     default 30 seconds a target, build-fuzz
# FUZZ_CORPUS=DIR keeps each target's corpus in DIR/<target> across runs (for long runs).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
seconds=${1:-30}
build=${2:-$root/build-fuzz}

fail() {
    echo "fuzz: FAIL: $*" >&2
    exit 1
}
[[ $seconds =~ ^[0-9]+$ ]] && ((seconds > 0)) || fail "SECONDS must be a whole number above 0"
command -v clang++ >/dev/null || fail "clang++ is missing (scripts/dev.sh installs clang)"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --parallel

work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
artifacts=$build/artifacts
mkdir -p "$artifacts"

# Seeds, one file each: printf formats, so \x escapes give raw bytes.
seed() {
    local dir=$1 name=$2
    shift 2
    mkdir -p "$dir"
    # shellcheck disable=SC2059 # the seeds are formats on purpose
    printf "$@" >"$dir/$name"
}

# Texts the rule accepts and refuses, near each of its edges.
texts=$work/seeds/fuzz_parse_byte_text
i=0
for text in 1F ab 00 FF 0 000000000FF 0000000FF 1FF 100 FFFFFFFF 0FFFFFFFF 123456789 \
    100000000 ' 1F' '1F ' '-1' '+1' '$1F' 0x1F 1G; do
    seed "$texts" "text$((i++))" '%s' "$text"
done
seed "$texts" empty ''

# mode, slot, two length bytes, four offset bytes, eight texts (length byte, characters), content.
rom=$work/seeds/fuzz_rom_roundtrip
seed "$rom" real-slot-fits '\x00\x01\x00\x28\x00\x00\x00\x00\x021F\x0200\x02E0\x0203\x0200\x027C\x02FF\x027Fcartridge'
seed "$rom" real-slot-one-short '\x00\x0b\x00\x1f\x00\x00\x00\x00\x0200\x0200\x0200\x0200\x0200\x0200\x0200\x0200\x5a'
seed "$rom" real-slot-refused-text '\x00\x03\x00\x30\x00\x00\x00\x00\x021F\x00\x02E0\x0203\x0200\x027C\x02FF\x027F\x01\x02'
seed "$rom" short-image '\x01\x05\x00\x00\x00\x00\x00\x00\x01a\x01b\x01c\x01d\x01e\x01f\x011\x012short'
seed "$rom" empty-image '\x01\x00\x00\x00\x00\x00\x00\x00\x011\x012\x013\x014\x015\x016\x017\x018'
seed "$rom" small-slot '\x02\x00\x00\x01\x00\x00\x00\x04\x021F\x0200\x02E0\x0203\x0200\x027C\x02FF\x027F0123456789abcdef'
seed "$rom" slot-at-top '\x02\x00\x00\x00\xff\xff\xff\xfc\x0101\x0102\x0103\x0104\x0105\x0106\x0107\x0108tail'

# Palette files: the first byte picks the format (0 .gpl, 1 .pal, 2 .hex, 3 .json).
pal=$work/seeds/fuzz_palette_file
seed "$pal" gimp '\x00GIMP Palette\nName: x\nColumns: 4\n# c\n\n255 0 0\tRed\n  8 16 24 extra 1\r\n'
seed "$pal" jasc '\x01JASC-PAL\r\n0100\r\n2\r\n255 255 255\r\n0 0 0 128\r\n'
seed "$pal" hex '\x02#ffffff\n00ff00\r\n\n0000FF'
seed "$pal" json '\x03{"slots": [{"slot": 1, "caption": "Routes", "offset": 468576, "words": [32767, 0, 1, 65535]}]}\n'

# The round trip writes files: on tmpfs where there is one, so each save's flush is cheap.
files=$work/files
[ -d /dev/shm ] && [ -w /dev/shm ] && files=$(mktemp -d /dev/shm/tintora-fuzz.XXXXXX)
trap 'rm -rf "$work" "$files"' EXIT
mkdir -p "$files"

for target in fuzz_parse_byte_text fuzz_rom_roundtrip fuzz_palette_file; do
    corpus=$work/corpus/$target
    [ -z "${FUZZ_CORPUS:-}" ] || corpus=$FUZZ_CORPUS/$target
    mkdir -p "$corpus"
    cp "$work/seeds/$target"/* "$corpus/"
    echo "fuzz: $target for $seconds s"
    status=0
    TMPDIR=$files timeout --kill-after=10 $((seconds + 120)) "$build/$target" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$target-" "$corpus" >"$work/$target.log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +DONE|Done [0-9]+ runs)' "$work/$target.log" || true
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$work/$target.log" >&2
        fail "$target stopped with status $status; the input is under $artifacts"
    fi
done
echo "fuzz: all targets ran clean"
