#!/usr/bin/env bash
# Under wine: the in-place save of a file with two names while strace fails one positioned write
# with ENOSPC ("once"), or that write and every later one ("always"): the old bytes must be back,
# or the message must say they could not be put back. The failing write is found by its offset
# and size in a traced run that fails nothing ("none").
#   write_faults.sh <wine> <core_tests.exe>
set -uo pipefail
wine=$1 tests=$2
if ! command -v strace >/dev/null || ! strace -qq -o /dev/null true 2>/dev/null; then
    echo "SKIP: strace cannot trace here"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-write-faults.XXXXXX")
trap 'rm -rf "$work"' EXIT
# The cases make their files here; strace counts and fails only the calls on the name they save
# through (-P), not those of wine itself or of its server.
mkdir "$work/files"
export TINTORA_FAULT_FOLDER="Z:${work//\//\\}\\files"

failures=0
# run CASE MODE STRACE-ARGS...: the case must pass in that mode.
run() {
    local name=$1 mode=$2
    shift 2
    rm -f "$work/files/"*
    TINTORA_FAILED_WRITE=$mode timeout 120 strace -f -qq "$@" "$wine" "$tests" \
        --gtest_filter="PortableRomImageTest.$name" >"$work/log" 2>&1
    if grep -q '^\[  PASSED  \] 1 test\.' "$work/log" && ! grep -q SKIPPED "$work/log"; then
        echo "PASS: $name, $mode"
    else
        echo "FAIL: $name, $mode"
        cat "$work/log"
        failures=$((failures + 1))
    fi
}

while read -r name file call; do
    filter=(-P "$work/files/$file")
    run "$name" none -o "$work/trace" -e trace=pwrite64 "${filter[@]}"
    nth=$(grep 'pwrite64(' "$work/trace" | grep -n -F "$call" | head -1 | cut -d: -f1)
    if [ -z "$nth" ]; then
        echo "FAIL: $name: no write '$call' among the save's system calls"
        failures=$((failures + 1))
        continue
    fi
    run "$name" once -o /dev/null "${filter[@]}" -e "inject=pwrite64:error=ENOSPC:when=$nth"
    run "$name" always -o /dev/null "${filter[@]}" -e "inject=pwrite64:error=ENOSPC:when=$nth+"
done <<'EOF2'
InPlaceSaveWithAFailedWrite alias.gb , 1, 40000)
InPlaceOtherFileWithAFailedWrite alias.bps , 524288, 1048576)
EOF2
[ "$failures" -eq 0 ]
