#!/usr/bin/env bash
# Under wine: a save through a symbolic link of the host system must write the link's target and
# leave the link in place (the Windows half resolves the final path before it replaces).
#   host_link.sh <wine> <core_tests.exe>
set -euo pipefail
wine=$1 tests=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-link.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/files"
printf old >"$work/files/real.gb"
ln -s real.gb "$work/files/link.gb"
# wine's drive Z: is the host's root.
TINTORA_HOST_LINK_FOLDER="Z:${work//\//\\}\\files" "$wine" "$tests" \
    --gtest_filter=PortableRomImageTest.SaveThroughALinkOfTheHostReachesItsTarget | tee "$work/log"
grep -q '^\[  PASSED  \] 1 test\.' "$work/log" || { echo "FAIL: the case did not pass" >&2; exit 1; }
[ -L "$work/files/link.gb" ] || { echo "FAIL: the link was replaced by a file" >&2; exit 1; }
[ "$(readlink "$work/files/link.gb")" = real.gb ] || { echo "FAIL: the link points elsewhere" >&2; exit 1; }
echo "PASS: the link stays and its target has the content"
