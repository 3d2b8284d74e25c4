#!/usr/bin/env bash
# Fault injection on cartridge load and save. Each case runs rom_fault_driver under one fault
# and checks what is left on disk: the old file whole, or the new one whole, and no stray file.
#   rom_faults.sh PATH/TO/rom_fault_driver
set -uo pipefail

source "$(dirname "$0")/fault_helpers.sh" "$1"
palette=(--palette 1 1F 00 E0 03 00 7C FF 7F) # the Pallet page's eight byte texts

# ---------------------------------------------------------------------------------------------
# Disk full: a small tmpfs that the new image does not fit.
if ! $is_root; then
    skip "disk full: mounting a tmpfs needs root"
else
    mkdir "$work/disk"
    if mount -t tmpfs -o size=256k tmpfs "$work/disk"; then
        mounts+=("$work/disk")
        random_file "$work/disk/cart.gb" 32768
        cp "$work/disk/cart.gb" "$work/disk.old"
        random_file "$work/disk.new" $((1024 * 1024))
        refused "disk full during save" "Disk full" "$work/disk" "cart.gb" \
            "$work/disk/cart.gb" "$work/disk.old" "$driver" "$work/disk.new" "$work/disk/cart.gb"
    else
        skip "disk full: cannot mount a tmpfs here"
    fi
fi

# ---------------------------------------------------------------------------------------------
# Failing system calls, injected by strace. rename may be any of three calls, by architecture.
renames='?rename,?renameat,?renameat2'
mkdir "$work/inject"
random_file "$work/inject.new" $((2 * 1024 * 1024)) # two writes of 1 MiB
if ! $have_strace; then
    skip "injected failures: strace cannot trace here"
else
    # call;injection;message. The second write fails, so the first one has landed.
    while IFS=';' read -r call injection message; do
        random_file "$work/inject/cart.gb" 65536
        cp "$work/inject/cart.gb" "$work/inject.old"
        refused "$call fails ($injection)" "$message" "$work/inject" "cart.gb" \
            "$work/inject/cart.gb" "$work/inject.old" \
            "${traced[@]}" -e "inject=$call:$injection" "$driver" "$work/inject.new" \
            "$work/inject/cart.gb"
    done <<EOF
fdatasync;error=EIO;I/O error 5
$renames;error=EXDEV;I/O error 18
$renames;error=EACCES;File access denied
write;error=ENOSPC:when=2;Disk full
write;error=EDQUOT:when=2;Disk full
write;error=EIO:when=2;I/O error 5
write;retval=0:when=2;Disk full
fchmod;error=EPERM;File access denied
EOF

    # A failed flush of the folder comes after the rename: the new file is already in place.
    random_file "$work/inject/cart.gb" 65536
    run "${traced[@]}" -e inject=fsync:error=EIO "$driver" "$work/inject.new" \
        "$work/inject/cart.gb"
    if [ "$rc" -eq 1 ] && [ "$out" = "I/O error 5" ] && cmp -s "$work/inject/cart.gb" "$work/inject.new" &&
        [ "$(listing "$work/inject")" = cart.gb ]; then
        pass "folder flush fails after the rename: \"I/O error 5\", file already wholly new, no stray file"
    else
        fail "folder flush fails after the rename: exit $rc, '$out', folder '$(listing "$work/inject")'"
    fi

    # Faults while loading a 3 MiB image (three reads of 1 MiB): count the start-up reads before
    # the image's first, then fail one of the image's. The load is refused, so nothing is saved.
    random_file "$work/inject/cart.gb" $((3 * 1024 * 1024))
    cp "$work/inject/cart.gb" "$work/inject.old"
    env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq -o "$work/reads.log" \
        -e trace=openat,read "$driver" "$work/inject/cart.gb" "$work/reads.gb" 2>/dev/null
    rm -f "$work/reads.gb"
    first=$(awk -v cart="\"$work/inject/cart.gb\"" 'index($0, cart) { print n + 1; exit } /^read\(/ { n++ }' \
        "$work/reads.log")
    while IFS=';' read -r nth injection message; do
        refused "load: read $nth of the image ($injection)" "$message" "$work/inject" cart.gb \
            "$work/inject/out.gb" absent \
            "${traced[@]}" -e "inject=read:$injection:when=$((first + nth - 1))" "$driver" \
            "$work/inject/cart.gb" "$work/inject/out.gb"
    done <<'EOF'
1;retval=0;Read beyond end of file
2;retval=0;Read beyond end of file
2;error=EIO;I/O error 5
EOF
fi

# ---------------------------------------------------------------------------------------------
# SIGKILL while saving a 16 MiB image (16 writes of 1 MiB): the file must be wholly old or new.
mkdir "$work/kill"
random_file "$work/kill.old" $((16 * 1024 * 1024))
random_file "$work/kill.new" $((16 * 1024 * 1024))
target=$work/kill/cart.gb
# outcome: which content the target holds, and removes what a killed save could not.
outcome() {
    if cmp -s "$target" "$work/kill.old"; then state=old; elif cmp -s "$target" "$work/kill.new"; then state=new; else state=torn; fi
    leftovers=$(find "$work/kill" -mindepth 1 ! -name cart.gb | wc -l)
    find "$work/kill" -mindepth 1 ! -name cart.gb -delete
}
if $have_strace; then
    # The new content is unnamed until just before the rename, so a kill while it is written or
    # flushed leaves the folder with exactly the file it had.
    while read -r call when expected left moment; do
        cp "$work/kill.old" "$target"
        run "${traced[@]}" -e "inject=$call:signal=KILL:when=$when" "$driver" \
            "$work/kill.new" "$target"
        outcome
        if [ "$rc" -eq 137 ] && [ "$state" = "$expected" ] && [ "$leftovers" -eq "$left" ]; then
            pass "SIGKILL $moment: file wholly $state, $leftovers other files left in the folder"
        else
            fail "SIGKILL $moment: exit $rc, file $state, $leftovers other files (expected killed, wholly $expected, $left left)"
        fi
    done <<'EOF'
write 1 old 0 at the first write
write 8 old 0 in the middle of the writes
write 16 old 0 at the last write
fdatasync 1 old 0 at the flush
linkat 1 old 0 as the finished file gets its temporary name
?rename,?renameat,?renameat2 1 old 1 at the rename, the temporary name given just before
fsync 1 new 0 after the rename, at the folder flush
EOF
else
    skip "SIGKILL at chosen moments: strace cannot trace here"
fi

# The same at random moments: time one whole run, then kill runs at delays spread over it.
cp "$work/kill.old" "$target"
start=$(date +%s%N)
run "$driver" "$work/kill.new" "$target"
span=$((($(date +%s%N) - start) * 12 / 10))
counts_old=0 counts_new=0 torn=0 left=0
for _ in $(seq 40); do
    cp "$work/kill.old" "$target"
    "$driver" "$work/kill.new" "$target" 2>/dev/null &
    pid=$!
    delay=$(((RANDOM * 32768 + RANDOM) % span))
    sleep "$(printf '%d.%09d' $((delay / 1000000000)) $((delay % 1000000000)))"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    outcome
    case $state in
    old) counts_old=$((counts_old + 1)) ;;
    new) counts_new=$((counts_new + 1)) ;;
    *) torn=$((torn + 1)) ;;
    esac
    left=$((left + leftovers))
done
if [ "$rc" -eq 0 ] && [ "$torn" -eq 0 ]; then
    pass "SIGKILL at 40 random moments within $((span / 1000000)) ms: $counts_old wholly old, $counts_new wholly new, 0 torn ($left other files left by kills)"
else
    fail "SIGKILL at random moments: first run exit $rc; $torn of 40 files neither old nor new"
fi

# ---------------------------------------------------------------------------------------------
# Save's Merge goes through the same safe save: the image here (the 16 MiB one, the Pallet
# palette written) goes onto the file as another program left it, and whatever kills or fails
# the save, the file is wholly theirs or wholly merged.
mkdir "$work/merge"
mtarget=$work/merge/cart.gb
cp "$work/kill.old" "$work/merge.theirs"
printf '\021\042' | dd of="$work/merge.theirs" bs=1 seek=100 conv=notrunc 2>/dev/null
cp "$work/merge.theirs" "$work/merge.expected"
printf '\037\000\340\003\000\174\377\177' |
    dd of="$work/merge.expected" bs=1 seek=$((0x72668)) conv=notrunc 2>/dev/null
merge_outcome() {
    if cmp -s "$mtarget" "$work/merge.theirs"; then state=theirs; elif cmp -s "$mtarget" "$work/merge.expected"; then state=merged; else state=torn; fi
    leftovers=$(find "$work/merge" -mindepth 1 ! -name cart.gb | wc -l)
    find "$work/merge" -mindepth 1 ! -name cart.gb -delete
}
cp "$work/merge.theirs" "$mtarget"
run "$driver" "${palette[@]}" --merge "$work/kill.old" "$mtarget"
merge_outcome
if [ "$rc" -eq 0 ] && [ "$state" = merged ] && [ "$leftovers" -eq 0 ]; then
    pass "merge: their two bytes and the Pallet palette both in the file, nothing else left"
else
    fail "merge: exit $rc '$out', file $state, $leftovers other files"
fi
if $have_strace; then
    while read -r call when expected moment; do
        cp "$work/merge.theirs" "$mtarget"
        run "${traced[@]}" -e "inject=$call:signal=KILL:when=$when" "$driver" "${palette[@]}" \
            --merge "$work/kill.old" "$mtarget"
        merge_outcome
        if [ "$rc" -eq 137 ] && [ "$state" = "$expected" ] && [ "$leftovers" -eq 0 ]; then
            pass "merge, SIGKILL $moment: file wholly $state, nothing else left"
        else
            fail "merge, SIGKILL $moment: exit $rc, file $state, $leftovers other files (expected killed, wholly $expected)"
        fi
    done <<'EOF'
write 8 theirs in the middle of the writes
fsync 1 merged after the rename, at the folder flush
EOF
    cp "$work/merge.theirs" "$mtarget"
    refused "merge, the second write fails (EIO)" "I/O error 5" "$work/merge" cart.gb "$mtarget" \
        "$work/merge.theirs" "${traced[@]}" -e inject=write:error=EIO:when=2 "$driver" \
        "${palette[@]}" --merge "$work/kill.old" "$mtarget"
fi
# They changed the palette too: a conflict, nothing written.
cp "$work/merge.theirs" "$mtarget"
printf '\125' | dd of="$mtarget" bs=1 seek=$((0x72669)) conv=notrunc 2>/dev/null
cp "$mtarget" "$work/merge.conflict"
refused "merge, both changed the Pallet palette" \
    'Both this program and another changed the palette "Pallet" in the file; nothing was saved. Save again and choose Overwrite to keep the palettes here, or Cancel.' \
    "$work/merge" cart.gb "$mtarget" "$work/merge.conflict" \
    "$driver" "${palette[@]}" --merge "$work/kill.old" "$mtarget"
# A file with two names that the other program made longer: merged in place, as a save of the
# file's own length, seen through both names.
rm -f "$work/merge/"*
head -c $((512 * 1024)) "$work/kill.old" >"$work/merge.base"
cp "$work/merge.base" "$mtarget"
head -c 100 /dev/urandom >>"$mtarget"
ln "$mtarget" "$work/merge/alias.gb"
inode=$(stat -c %i "$mtarget")
cp "$mtarget" "$work/merge.expected"
printf '\037\000\340\003\000\174\377\177' |
    dd of="$work/merge.expected" bs=1 seek=$((0x72668)) conv=notrunc 2>/dev/null
run "$driver" "${palette[@]}" --merge "$work/merge.base" "$mtarget"
if [ "$rc" -eq 0 ] && cmp -s "$mtarget" "$work/merge.expected" && cmp -s "$work/merge/alias.gb" "$work/merge.expected" &&
    [ "$(stat -c %i "$mtarget")" = "$inode" ] && [ "$(listing "$work/merge")" = "alias.gb cart.gb" ]; then
    pass "merge onto a hard-linked file grown by 100 bytes: written in place, both names see it"
else
    fail "merge onto a hard-linked file grown by 100 bytes: exit $rc '$out', $(stat -c %s "$mtarget") bytes"
fi

# ---------------------------------------------------------------------------------------------
# File size limit: the write past it fails with EFBIG (the driver ignores SIGXFSZ, as the
# program does, so the limit cannot kill it).
mkdir "$work/limit"
random_file "$work/limit/cart.gb" 65536
cp "$work/limit/cart.gb" "$work/limit.old"
random_file "$work/limit.new" $((1024 * 1024))
refused "file size limit (ulimit -f 256)" "I/O error 27" "$work/limit" "cart.gb" \
    "$work/limit/cart.gb" "$work/limit.old" \
    bash -c 'ulimit -f 256 && exec "$0" "$@"' "$driver" "$work/limit.new" "$work/limit/cart.gb"

# ---------------------------------------------------------------------------------------------
# Permissions, as an unprivileged user since root ignores mode bits.
if ! $can_drop; then
    skip "permission cases: cannot run as uid 65534"
else
    perm=$work/perm
    mkdir -p "$perm/open" "$perm/shut"
    random_file "$perm/source.gb" 4096
    mkdir -p "$work/src" "$work/shutbig"
    random_file "$work/src/same.gb" 2048
    random_file "$work/src/two.gb" $((2 * 1024 * 1024))
    random_file "$work/shutbig/big.gb" 65536
    cp "$work/shutbig/big.gb" "$work/big.old"
    chmod 0755 "$work/src"
    chmod 0644 "$work/src/same.gb" "$work/src/two.gb" "$work/shutbig/big.gb"
    $is_root && chown -R 65534:65534 "$work/shutbig" "$work/src"
    chmod 0555 "$work/shutbig"
    random_file "$perm/open/readonly.gb" 2048
    random_file "$perm/shut/writable.gb" 2048
    cp "$perm/open/readonly.gb" "$work/readonly.old"
    cp "$perm/shut/writable.gb" "$work/writable.old"
    chmod 0644 "$perm/source.gb" "$perm/shut/writable.gb"
    chmod 0444 "$perm/open/readonly.gb"
    $is_root && chown -R 65534:65534 "$perm"
    chmod 0555 "$perm/shut"
    refused "load a read-only file" "File access denied" "$perm/open" readonly.gb \
        "$perm/open/readonly.gb" "$work/readonly.old" \
        "${unprivileged[@]}" "$driver" "$perm/open/readonly.gb" "$perm/open/readonly.gb"
    refused "save over a read-only file in a writable folder" "File access denied" "$perm/open" \
        readonly.gb "$perm/open/readonly.gb" "$work/readonly.old" \
        "${unprivileged[@]}" "$driver" "$perm/source.gb" "$perm/open/readonly.gb"
    refused "save a new file in a folder without write permission" "File access denied" \
        "$perm/shut" writable.gb "$perm/shut/new.gb" absent \
        "${unprivileged[@]}" "$driver" "$perm/source.gb" "$perm/shut/new.gb"
    refused "save into a missing folder" "File not found" "$perm" "open shut source.gb" \
        "$perm/missing/cart.gb" absent \
        "${unprivileged[@]}" "$driver" "$perm/source.gb" "$perm/missing/cart.gb"
    refused "load from a missing folder" "File not found" "$perm" "open shut source.gb" \
        "$perm/missing/cart.gb" absent \
        "${unprivileged[@]}" "$driver" "$perm/missing/cart.gb" "$perm/source.gb"
    refused "a directory as the load path" "File access denied" "$perm/open" readonly.gb "" "" \
        "${unprivileged[@]}" "$driver" "$perm/open" "$perm/source.gb"
    refused "a directory as the save path" "File access denied" "$perm/open" readonly.gb "" "" \
        "${unprivileged[@]}" "$driver" "$perm/source.gb" "$perm/open"
    [ "$(stat -c %a "$perm/open/readonly.gb")" = 444 ] || fail "read-only file lost its mode"

    # The folder refuses a new file but the file is writable: written in place, which an image
    # of another size cannot be (it would have to be written whole, and a failure midway would
    # leave neither the old nor the new content): refused before anything is written, also with
    # a failing second write waiting for it.
    refused "folder without write permission, image of another size" \
        "The folder does not allow a new file, so the save must write into the file itself, but the image has 4096 bytes and the file 2048; nothing was saved" \
        "$perm/shut" writable.gb "$perm/shut/writable.gb" "$work/writable.old" \
        "${unprivileged[@]}" "$driver" "$perm/source.gb" "$perm/shut/writable.gb"
    if $have_strace; then
        refused "folder without write permission, 64 KiB file, 2 MiB image, second write fails (EIO)" \
            "The folder does not allow a new file, so the save must write into the file itself, but the image has 2097152 bytes and the file 65536; nothing was saved" \
            "$work/shutbig" big.gb "$work/shutbig/big.gb" "$work/big.old" \
            "${traced[@]}" -e inject=pwrite64:error=EIO:when=2 "${unprivileged[@]}" "$driver" \
            "$work/src/two.gb" "$work/shutbig/big.gb"
    fi
    # A file that may be written but not read cannot be compared with: refused as such, not as
    # the failed read of a descriptor opened for writing only.
    random_file "$perm/shut/writeonly.gb" 2048
    cp "$perm/shut/writeonly.gb" "$work/writeonly.old"
    chmod 0755 "$perm/shut" && chmod 0222 "$perm/shut/writeonly.gb"
    $is_root && chown 65534:65534 "$perm/shut/writeonly.gb"
    chmod 0555 "$perm/shut"
    refused "folder without write permission, write-only file of the image's size" \
        "File access denied" "$perm/shut" "writable.gb writeonly.gb" "$perm/shut/writeonly.gb" \
        "$work/writeonly.old" "${unprivileged[@]}" "$driver" "$work/src/same.gb" "$perm/shut/writeonly.gb"
    chmod 0755 "$perm/shut" && rm -f "$perm/shut/writeonly.gb" && chmod 0555 "$perm/shut"
    run "${unprivileged[@]}" "$driver" "$work/src/same.gb" "$perm/shut/writable.gb"
    if [ "$rc" -eq 0 ] && cmp -s "$perm/shut/writable.gb" "$work/src/same.gb" &&
        [ "$(listing "$perm/shut")" = writable.gb ]; then
        pass "folder without write permission, writable file of the image's size: saved in place, nothing else created"
    else
        fail "folder without write permission, writable file of the image's size: exit $rc '$out', folder '$(listing "$perm/shut")'"
    fi
fi

# ---------------------------------------------------------------------------------------------
# The in-place path, taken here for a file with two names (hard links): only the bytes that
# differ are written, in place, and a failure puts the old ones back.
mkdir "$work/hard"
hard=$work/hard/cart.gb
# new_with_changes OFFSET...: the old file with the byte at each offset changed.
new_with_changes() {
    cp "$work/hard.old" "$work/hard.new"
    local at byte
    for at in "$@"; do
        byte=$(od -An -tu1 -j "$at" -N1 "$work/hard.old" | tr -d ' ')
        printf "\\$(printf '%03o' $(((byte + 1) % 256)))" |
            dd of="$work/hard.new" bs=1 seek="$at" conv=notrunc 2>/dev/null
    done
}
# fresh_hard SIZE: a new pair of names for one file of SIZE random bytes.
fresh_hard() {
    rm -f "$work/hard/"*
    random_file "$hard" "$1"
    ln "$hard" "$work/hard/alias.gb"
    cp "$hard" "$work/hard.old"
}
both_names() { cmp -s "$hard" "$1" && cmp -s "$work/hard/alias.gb" "$1" && [ "$(stat -c %h "$hard")" = 2 ]; }

# A palette edit is one positioned write of its bytes, seen through both names.
fresh_hard $((512 * 1024))
inode=$(stat -c %i "$hard")
run "$driver" "${palette[@]}" "$work/hard.old" "$work/hard.expected"
run env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq -o "$work/hard.log" \
    -P "$hard" -e trace=write,pwrite64 "$driver" "${palette[@]}" "$hard" "$hard"
writes=$(grep -c '^pwrite64(' "$work/hard.log")
others=$(grep -c '^write(' "$work/hard.log")
size=$(sed -n 's/^pwrite64(.*, \([0-9]*\), [0-9]*) = .*/\1/p' "$work/hard.log" | head -1)
if [ "$rc" -eq 0 ] && both_names "$work/hard.expected" && [ "$(stat -c %i "$hard")" = "$inode" ] &&
    [ "$writes" = 1 ] && [ "$others" = 0 ] && [ "${size:-999}" -le 96 ] &&
    [ "$(listing "$work/hard")" = "alias.gb cart.gb" ]; then
    pass "hard-linked file, one palette written: one write of $size bytes in place, both names see it, same inode"
else
    fail "hard-linked file, one palette written: exit $rc '$out', $writes positioned and $others plain writes ($size bytes)"
fi

fresh_hard 65536
random_file "$work/hard.other" 65537
refused "hard-linked file, image of another size" \
    "The file has other names (hard links) that must all see the save, so the save must write into the file itself, but the image has 65537 bytes and the file 65536; nothing was saved" \
    "$work/hard" "alias.gb cart.gb" "$hard" "$work/hard.old" "$driver" "$work/hard.other" "$hard"

if $have_strace; then
    # size;changed offsets;injection;message. Two offsets far apart are two writes; a file
    # wholly new is written in chunks of 1 MiB. The old bytes must be back whenever it fails.
    while IFS=';' read -r size offsets injection message; do
        fresh_hard "$size"
        if [ "$offsets" = all ]; then random_file "$work/hard.new" "$size"; else new_with_changes $offsets; fi
        refused "in place, $offsets changed of $size bytes, $injection" "$message" "$work/hard" \
            "alias.gb cart.gb" "$hard" "$work/hard.old" \
            "${traced[@]}" -e "inject=$injection" "$driver" "$work/hard.new" "$hard"
        cmp -s "$work/hard/alias.gb" "$work/hard.old" || fail "in place, $injection: the other name changed"
    done <<EOF2
65536;1000;pwrite64:error=EIO:when=1;I/O error 5
65536;1000 40000;pwrite64:error=EIO:when=2;I/O error 5
$((2 * 1024 * 1024));all;pwrite64:error=EIO:when=2;I/O error 5
65536;1000 40000;pwrite64:error=ENOSPC:when=2;Disk full
65536;1000;ftruncate:error=EIO:when=1;I/O error 5
65536;1000;fdatasync:error=EIO:when=1;I/O error 5
EOF2

    # When the old bytes cannot go back either, the message says so.
    fresh_hard 65536
    new_with_changes 1000 40000
    run "${traced[@]}" -e inject=pwrite64:error=EIO:when=2+ "$driver" "$work/hard.new" "$hard"
    expected_first=$(cmp -l "$hard" "$work/hard.new" 2>/dev/null | awk 'NR == 1 { print $1 }')
    if [ "$rc" -eq 1 ] && [ "$out" = "I/O error 5; the old bytes could not be put back, so the file may hold part of the new palettes" ] &&
        [ "$expected_first" = 40001 ]; then
        pass "in place, the second write and every write back fail: the failure and the lost put-back are reported"
    else
        fail "in place, the put-back fails too: exit $rc '$out' (first difference from the new file at byte $expected_first)"
    fi
else
    skip "in-place write faults: strace cannot trace here"
fi

# Someone appended to the file: the in-place save cuts it back to the image's length.
fresh_hard 65536
new_with_changes 10
if $have_strace; then
    # The file grows between the size check and the cut: strace holds the cut back meanwhile.
    run bash -c '"$@" & pid=$!; sleep 0.5; head -c 100 /dev/urandom >>"'"$hard"'"; wait $pid' _ \
        env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq -o /dev/null \
        -e inject=ftruncate:delay_enter=1000000 "$driver" "$work/hard.new" "$hard"
    if [ "$rc" -eq 0 ] && both_names "$work/hard.new"; then
        pass "in place, the file grew by 100 bytes before the cut: cut back to the image's 65536 bytes"
    else
        fail "in place, the file grew before the cut: exit $rc '$out', $(stat -c %s "$hard") bytes"
    fi
fi

# ---------------------------------------------------------------------------------------------
# Owner and group, saved by an unprivileged user: a file of another user in a shared group keeps
# its group; one whose group a new file cannot get either is written in place.
if ! $is_root; then
    skip "shared-group cases: need root to set up users and groups"
elif ! setpriv --reuid=1000 --regid=1000 --groups=2000 true 2>/dev/null; then
    skip "shared-group cases: cannot run as uid 1000 in group 2000"
else
    as_member=(setpriv --reuid=1000 --regid=1000 --groups=2000)
    mkdir "$work/shared"
    shared=$work/shared/cart.gb
    random_file "$work/shared.new" 4096
    chmod 0644 "$work/shared.new"
    chown 1000:1000 "$work/shared.new"
    # folder owner:group mode, file owner:group mode, what the file's owner, group and mode must
    # be afterwards, and whether it must still be the same inode (saved in place).
    while read -r folder_owner folder_mode file_owner file_mode expected same_inode; do
        random_file "$shared" 4096
        chown "$folder_owner" "$work/shared"
        chmod "$folder_mode" "$work/shared"
        chown "$file_owner" "$shared"
        chmod "$file_mode" "$shared"
        inode=$(stat -c %i "$shared")
        run "${as_member[@]}" "$driver" "$work/shared.new" "$shared"
        after=$(stat -c '%u:%g:%a' "$shared")
        now_inode=$(stat -c %i "$shared")
        if [ "$rc" -eq 0 ] && cmp -s "$shared" "$work/shared.new" && [ "$after" = "$expected" ] &&
            { [ "$same_inode" = no ] || [ "$inode" = "$now_inode" ]; } && [ "$(listing "$work/shared")" = cart.gb ]; then
            pass "uid 1000 in group 2000 saves $file_owner $file_mode in a folder $folder_owner $folder_mode: now $after$([ "$same_inode" = yes ] && echo ', written in place')"
        else
            fail "uid 1000 in group 2000 saves $file_owner $file_mode in a folder $folder_owner $folder_mode: exit $rc '$out', now $after (expected $expected)"
        fi
        rm -f "$shared"
    done <<'EOF2'
0:2000 0770 1001:2000 0660 1000:2000:660 no
0:0 0777 1001:3000 0666 1001:3000:666 yes
EOF2
    # Neither kept, and the image is of another size: refused, nothing replaced.
    random_file "$shared" 2048
    chown 1001:3000 "$shared"
    chmod 0666 "$shared"
    cp "$shared" "$work/shared.old"
    refused "uid 1000 saves 1001:3000 0666, image of another size" \
        "A new file cannot be given the file's group, so the save must write into the file itself, but the image has 4096 bytes and the file 2048; nothing was saved" \
        "$work/shared" cart.gb "$shared" "$work/shared.old" "${as_member[@]}" "$driver" "$work/shared.new" "$shared"
    [ "$(stat -c '%u:%g' "$shared")" = 1001:3000 ] || fail "refused save changed the owner"
fi

# ---------------------------------------------------------------------------------------------
# Extended attributes and an ACL go to the new file before it replaces the old one.
mkdir "$work/attr"
attr=$work/attr/cart.gb
random_file "$work/attr.new" 4096
random_file "$attr" 2048
if ! setfattr -n user.origin -v "assembled by make" "$attr" 2>/dev/null ||
    ! setfacl -m u:1234:rw "$attr" 2>/dev/null; then
    skip "extended attributes and ACLs: not supported where the test files are"
else
    setfattr -n user.empty "$attr"
    chmod 0640 "$attr"
    acl_before=$(getfacl -cp "$attr" 2>/dev/null)
    inode=$(stat -c %i "$attr")
    run "$driver" "$work/attr.new" "$attr"
    if [ "$rc" -eq 0 ] && cmp -s "$attr" "$work/attr.new" && [ "$(stat -c %i "$attr")" != "$inode" ] &&
        [ "$(getfattr --only-values -n user.origin "$attr" 2>/dev/null)" = "assembled by make" ] &&
        getfattr -n user.empty "$attr" >/dev/null 2>&1 &&
        [ "$(getfacl -cp "$attr" 2>/dev/null)" = "$acl_before" ] && [ "$(stat -c %a "$attr")" = 640 ] &&
        [ "$(listing "$work/attr")" = cart.gb ]; then
        pass "extended attributes and an ACL: replaced whole, user.origin, user.empty and user:1234:rw- kept, mode 640"
    else
        fail "extended attributes and an ACL: exit $rc '$out'; now $(getfattr -d "$attr" 2>&1 | tr '\n' ' ') $(getfacl -cp "$attr" 2>&1 | tr '\n' ' ')"
    fi
    if $have_strace; then
        # One attribute alone, as the order of the list is the file system's.
        rm -f "$attr"
        random_file "$attr" 2048
        setfattr -n user.origin -v "assembled by make" "$attr"
        cp "$attr" "$work/attr.old"
        refused "an attribute that cannot be copied (fsetxattr EIO)" \
            "Could not keep the file's extended attribute user.origin: I/O error 5" "$work/attr" \
            cart.gb "$attr" "$work/attr.old" \
            "${traced[@]}" -e inject=fsetxattr:error=EIO "$driver" "$work/attr.new" "$attr"
    fi
fi

# ---------------------------------------------------------------------------------------------
# The new file is unnamed until it is complete (O_TMPFILE); where that is refused, a named one.
# The nth openat and close of a run are found from one traced run, as the driver is the same
# each time.
if $have_strace; then
    mkdir "$work/tmpfile"
    tf=$work/tmpfile/cart.gb
    random_file "$work/tmpfile.new" 8192
    random_file "$tf" 4096
    cp "$tf" "$work/tmpfile.old"
    env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq -o "$work/tmpfile.log" \
        -e trace=openat,close "$driver" "$work/tmpfile.new" "$tf" 2>/dev/null
    open_nth=$(awk '/^openat\(/ { n++ } /O_TMPFILE/ { print n; exit }' "$work/tmpfile.log")
    new_fd=$(awk '/O_TMPFILE/ { sub(/.*= /, ""); print; exit }' "$work/tmpfile.log")
    close_nth=$(awk -v fd="$new_fd" '/^close\(/ { n++ } /O_TMPFILE/ { seen = 1 } seen && $0 ~ "^close\\(" fd "\\)" { print n; exit }' "$work/tmpfile.log")
    if [ -z "$open_nth" ] || [ -z "$close_nth" ]; then
        fail "no unnamed new file (O_TMPFILE) in the save's system calls"
    else
        pass "the new content goes to an unnamed file (O_TMPFILE), opened by openat $open_nth, closed by close $close_nth"
        cp "$work/tmpfile.old" "$tf"
        refused "closing the new file fails (EIO on close)" "I/O error 5" "$work/tmpfile" cart.gb \
            "$tf" "$work/tmpfile.old" \
            "${traced[@]}" -e "inject=close:error=EIO:when=$close_nth" "$driver" "$work/tmpfile.new" "$tf"
        for error in EOPNOTSUPP EISDIR EINVAL; do
            cp "$work/tmpfile.old" "$tf"
            run "${traced[@]}" -e "inject=openat:error=$error:when=$open_nth" "$driver" "$work/tmpfile.new" "$tf"
            if [ "$rc" -eq 0 ] && cmp -s "$tf" "$work/tmpfile.new" && [ "$(listing "$work/tmpfile")" = cart.gb ]; then
                pass "unnamed file refused ($error): saved through a named temporary file, nothing left"
            else
                fail "unnamed file refused ($error): exit $rc '$out', folder '$(listing "$work/tmpfile")'"
            fi
        done
    fi
fi

# ---------------------------------------------------------------------------------------------
# Saving as root over files it could not write as their owner, or that belong to another user.
if ! $is_root; then
    skip "saving over 0444 and foreign files as root: not root"
else
    mkdir "$work/owner"
    random_file "$work/owner.new" 4096
    while read -r mode owner; do
        file=$work/owner/cart.gb
        random_file "$file" 1024
        chown "$owner" "$file"
        chmod "$mode" "$file"
        before=$(stat -c '%a %u:%g' "$file")
        run "$driver" "$work/owner.new" "$file"
        after=$(stat -c '%a %u:%g' "$file")
        if [ "$rc" -eq 0 ] && [ "$before" = "$after" ] && cmp -s "$file" "$work/owner.new" &&
            [ "$(listing "$work/owner")" = cart.gb ]; then
            pass "root saves over mode $mode owner $owner: new content, mode and owner still $after"
        else
            fail "root saves over mode $mode owner $owner: exit $rc '$out', $before became $after"
        fi
        rm -f "$file"
    done <<'EOF'
0444 0:0
0640 65534:65534
0400 65534:65534
4755 65534:65534
2750 0:65534
EOF
fi

# ---------------------------------------------------------------------------------------------
# Devices and pipes: written in place, never replaced, never waited on.
mkdir "$work/dev"
random_file "$work/dev.new" 4096
before=$(stat -c '%F %t:%T %i' /dev/null)
run "$driver" "$work/dev.new" /dev/null
after=$(stat -c '%F %t:%T %i' /dev/null)
if [ "$rc" -eq 0 ] && [ "$before" = "$after" ]; then
    pass "/dev/null as the path: written in place, still $after"
else
    fail "/dev/null as the path: exit $rc '$out', '$before' became '$after'"
fi

pipe=$work/dev/pipe
mkfifo "$pipe"
before=$(stat -c '%F %i' "$pipe")
refused "named pipe without a reader" "I/O error 6" "$work/dev" pipe "" "" \
    "$driver" "$work/dev.new" "$pipe"
[ "$(stat -c '%F %i' "$pipe")" = "$before" ] || fail "named pipe was replaced"

exec 3<>"$pipe" # a reader that holds the pipe open
run "$driver" "$work/dev.new" "$pipe"
head -c 4096 <&3 >"$work/dev.got"
exec 3>&-
if [ "$rc" -eq 0 ] && cmp -s "$work/dev.got" "$work/dev.new" && [ "$(stat -c '%F %i' "$pipe")" = "$before" ]; then
    pass "named pipe with a reader: the reader got the whole image, pipe still a pipe"
else
    fail "named pipe with a reader: exit $rc '$out'"
fi

for source in "$pipe" /dev/zero; do
    run "$driver" "$source" "$work/dev/loaded.gb"
    if [ "$rc" -eq 0 ] && [ "$(stat -c %s "$work/dev/loaded.gb")" = 0 ]; then
        pass "load from $(basename "$source"): no hang, an empty image"
    else
        fail "load from $source: exit $rc '$out'"
    fi
    rm -f "$work/dev/loaded.gb"
done

# ---------------------------------------------------------------------------------------------
# Symbolic links: the link stays, its final target gets the content.
mkdir -p "$work/link/real"
random_file "$work/link/real/cart.gb" 2048
ln -s real/cart.gb "$work/link/cart.gb"
ln -s cart.gb "$work/link/chain.gb"
for name in cart.gb chain.gb; do
    random_file "$work/link.new" 3000
    link_before=$(readlink "$work/link/$name")
    inode_before=$(stat -c %i "$work/link/real/cart.gb")
    run "$driver" "$work/link.new" "$work/link/$name"
    # A new inode: the target was replaced whole, not written through the link in place.
    if [ "$rc" -eq 0 ] && [ -L "$work/link/$name" ] && [ "$(readlink "$work/link/$name")" = "$link_before" ] &&
        [ "$(stat -c %i "$work/link/real/cart.gb")" != "$inode_before" ] &&
        cmp -s "$work/link/real/cart.gb" "$work/link.new" && [ "$(listing "$work/link/real")" = cart.gb ] &&
        [ "$(listing "$work/link")" = "cart.gb chain.gb real" ]; then
        pass "symbolic link $name -> $link_before: still a link, target replaced whole with the new content"
    else
        fail "symbolic link $name: exit $rc '$out', link '$(readlink "$work/link/$name")'"
    fi
done

# ---------------------------------------------------------------------------------------------
# The file is replaced between load and save: the save goes to the path.
mkdir "$work/swap"
cart=$work/swap/cart.gb
random_file "$work/swap.orig" $((512 * 1024))
run "$driver" "${palette[@]}" "$work/swap.orig" "$work/swap.expected"
[ "$rc" -eq 0 ] || fail "writing the Pallet palette: exit $rc '$out'"
while read -r change; do
    rm -rf "$cart" "$work/swap/elsewhere.gb"
    cp "$work/swap.orig" "$cart"
    rm -f "$work/ctl" "$work/swap.out"
    mkfifo "$work/ctl"
    timeout 30 "$driver" --pause "${palette[@]}" "$cart" "$cart" <"$work/ctl" >"$work/swap.out" 2>&1 &
    pid=$!
    exec 4>"$work/ctl"
    for _ in $(seq 200); do
        grep -q loaded "$work/swap.out" && break
        sleep 0.05
    done
    case $change in
    another-file) random_file "$work/swap/other" 1000 && chmod 0604 "$work/swap/other" && mv "$work/swap/other" "$cart" ;;
    deleted) rm "$cart" ;;
    directory) rm "$cart" && mkdir "$cart" ;;
    link) random_file "$work/swap/elsewhere.gb" 1000 && rm "$cart" && ln -s elsewhere.gb "$cart" ;;
    esac
    echo go >&4
    exec 4>&-
    wait "$pid"
    rc=$?
    out=$(grep -v loaded "$work/swap.out")
    case $change in
    another-file) [ "$rc" -eq 0 ] && cmp -s "$cart" "$work/swap.expected" && [ "$(stat -c %a "$cart")" = 604 ] ;;
    deleted) [ "$rc" -eq 0 ] && cmp -s "$cart" "$work/swap.expected" ;;
    directory) [ "$rc" -eq 1 ] && [ "$out" = "File access denied" ] && [ -d "$cart" ] ;;
    link) [ "$rc" -eq 0 ] && [ -L "$cart" ] && cmp -s "$work/swap/elsewhere.gb" "$work/swap.expected" ;;
    esac
    ok=$?
    names=$(listing "$work/swap")
    case $names in *tintora-save*) ok=1 ;; esac
    if [ "$ok" -eq 0 ]; then
        pass "file replaced by $change between load and save: exit $rc${out:+ \"$out\"}, the path holds what the save should leave"
    else
        fail "file replaced by $change between load and save: exit $rc '$out', folder '$names'"
    fi
done <<'EOF'
another-file
deleted
directory
link
EOF

echo "fault cases: $passes passed, $failures failed, $skips skipped"
[ "$failures" -eq 0 ]
