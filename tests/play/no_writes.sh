#!/bin/bash
# Runs a command under strace and fails when it, or any process it starts, opens a file for
# writing or makes, renames or removes a file or folder.
set -euo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
strace -f -qq -o "$log" \
    -e trace=open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,link,linkat,symlink,symlinkat,truncate \
    "$@" >/dev/null
writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|^[0-9]+ +(creat|mkdir|mkdirat|rename|renameat2?|unlink|unlinkat|link|linkat|symlink|symlinkat|truncate)\(' "$log" || true)
if [[ -n $writes ]]; then
    echo "written:"
    echo "$writes"
    exit 1
fi
echo "nothing written; files opened for reading, shared libraries left out:"
grep -E 'open' "$log" | grep -v -E '\.so[."]|= -1 ENOENT' | sed -E 's/^[0-9]+ +//' || true
