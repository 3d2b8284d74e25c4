#!/bin/bash
# Runs a command under strace and fails when it, or any process it starts, opens a file for
# writing or makes, renames or removes a file or folder. With NO_WRITES_BETWEEN=A,B only what
# happens between the command's access() calls on the paths A and B counts.
set -euo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# LeakSanitizer cannot run under a tracer; the sanitizer run checks leaks without strace.
env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -qq -o "$log" \
    -e trace=access,faccessat,faccessat2,open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,link,linkat,symlink,symlinkat,truncate \
    "$@" >/dev/null
if [[ -n ${NO_WRITES_BETWEEN:-} ]]; then
    from=${NO_WRITES_BETWEEN%,*} until=${NO_WRITES_BETWEEN#*,}
    grep -q "\"$from\"" "$log" || { echo "no marker $from"; exit 1; }
    sed -i -n "\|\"$from\"|,\|\"$until\"|p" "$log"
fi
writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|^[0-9]+ +(creat|mkdir|mkdirat|rename|renameat2?|unlink|unlinkat|link|linkat|symlink|symlinkat|truncate)\(' "$log" || true)
if [[ -n $writes ]]; then
    echo "written:"
    echo "$writes"
    exit 1
fi
echo "nothing written; files opened for reading, shared libraries left out:"
grep -E 'open' "$log" | grep -v -E '\.so[."]|= -1 ENOENT' | sed -E 's/^[0-9]+ +//' || true
