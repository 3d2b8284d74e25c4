#!/usr/bin/env bash
# Fault injection on the files Tintora reads and writes besides the image: palette files and
# patches. Each case runs file_fault_driver under one fault and checks its message and what is
# left on disk.
#   file_faults.sh PATH/TO/file_fault_driver
set -uo pipefail

source "$(dirname "$0")/fault_helpers.sh" "$1"

# A 512 KiB image whose palettes the exports write, and two images a patch is made from.
random_file "$work/image.gb" $((512 * 1024))
random_file "$work/original.gb" $((3 * 1024 * 1024))
cp "$work/original.gb" "$work/edited.gb"
random_file "$work/part" $((2 * 1024 * 1024))
dd if="$work/part" of="$work/edited.gb" conv=notrunc status=none
chmod 0644 "$work/image.gb" "$work/original.gb" "$work/edited.gb"

# writer KIND OUT: the driver's command that writes a palette file (gpl) or a patch (bps) to OUT.
writer() {
    case $1 in
    gpl) echo "$driver" export "$work/image.gb" "$2" ;;
    bps) echo "$driver" patch "$work/original.gb" "$work/edited.gb" "$2" ;;
    esac
}

# What each write must produce, made once without faults. The BPS patch is larger than two
# transfers of 1 MiB, so a write can fail after others landed.
mkdir "$work/expected"
for kind in gpl bps; do
    run $(writer $kind "$work/expected/p.$kind")
    [ "$rc" -eq 0 ] || fail "$kind without faults: exit $rc '$out'"
done
[ "$(stat -c %s "$work/expected/p.bps")" -gt $((2 * 1024 * 1024)) ] || fail "the patch is not above 2 MiB"

# ---------------------------------------------------------------------------------------------
# Reading a palette file: only a regular file up to 1 MiB is read, and nothing waits.
rd=$work/read
mkdir "$rd"
printf '#ff0000\n' >"$rd/one.hex"
mkfifo "$rd/fifo.gpl"
mkdir "$rd/folder.gpl"
head -c $((1024 * 1024 + 1)) /dev/zero | tr '\0' '\n' >"$rd/big.hex"
ln -s /dev/zero "$rd/zero.hex"
names="big.hex fifo.gpl folder.gpl one.hex zero.hex"
while IFS=';' read -r label file message; do
    refused "read $label" "$message" "$rd" "$names" "" "" "$driver" palette "$rd/$file"
done <<CASES
a named pipe without a writer;fifo.gpl;Not a regular file (a device or a pipe)
a device (a link to /dev/zero);zero.hex;Not a regular file (a device or a pipe)
a folder;folder.gpl;File access denied
a missing file;missing.gpl;File not found
a file one byte over 1 MiB;big.hex;$rd/big.hex has 1048577 bytes, too many for a palette file (at most 1 MiB)
CASES
# A writer holds the pipe open and never writes: still no wait.
sleep 60 >"$rd/fifo.gpl" &
holder=$!
refused "read a named pipe that a writer holds open" "Not a regular file (a device or a pipe)" \
    "$rd" "$names" "" "" "$driver" palette "$rd/fifo.gpl"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null

if ! $can_drop; then
    skip "read without permission: cannot run as uid 65534"
else
    cp "$rd/one.hex" "$rd/private.hex"
    chmod 0600 "$rd/private.hex"
    $is_root || chmod 0000 "$rd/private.hex"
    refused "read a file without read permission" "File access denied" "$rd" \
        "big.hex fifo.gpl folder.gpl one.hex private.hex zero.hex" "" "" \
        "${unprivileged[@]}" "$driver" palette "$rd/private.hex"
    rm -f "$rd/private.hex"
fi

if ! $have_strace; then
    skip "injected read faults: strace cannot trace here"
else
    # The nth read is the palette file's first: found from one traced run.
    env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq -o "$work/reads.log" \
        -e trace=openat,read "$driver" palette "$rd/one.hex" >/dev/null 2>&1
    first=$(awk -v file="\"$rd/one.hex\"" 'index($0, file) { print n + 1; exit } /^read\(/ { n++ }' \
        "$work/reads.log")
    while IFS=';' read -r injection message; do
        refused "read one.hex, $injection" "$message" "$rd" "$names" "" "" \
            "${traced[@]}" -e "inject=read:$injection:when=$first" "$driver" palette "$rd/one.hex"
    done <<'CASES'
retval=0;Read beyond end of file
error=EIO;I/O error 5
CASES
fi
run "$driver" palette "$rd/one.hex"
if [ "$rc" -eq 0 ] && [ "$out" = "1 colours" ]; then pass "read one.hex: 1 colour"; else fail "read one.hex: exit $rc '$out'"; fi

# ---------------------------------------------------------------------------------------------
# Over a file with a second name: written in place, whole (its size changes), seen through both
# names; a failed write puts the old bytes back, or says that it could not.
hard=$work/hard
mkdir "$hard"
fresh_hard() {
    rm -f "$hard/"*
    random_file "$hard/out.$1" 5000
    ln "$hard/out.$1" "$hard/alias.$1"
    cp "$hard/out.$1" "$work/hard.old"
}
for kind in gpl bps; do
    fresh_hard $kind
    inode=$(stat -c %i "$hard/out.$kind")
    run $(writer $kind "$hard/alias.$kind")
    if [ "$rc" -eq 0 ] && cmp -s "$hard/out.$kind" "$work/expected/p.$kind" &&
        cmp -s "$hard/alias.$kind" "$work/expected/p.$kind" &&
        [ "$(stat -c %i "$hard/out.$kind")" = "$inode" ] && [ "$(stat -c %h "$hard/out.$kind")" = 2 ] &&
        [ "$(listing "$hard")" = "alias.$kind out.$kind" ]; then
        pass "$kind over a hard link: written in place, whole, both names see it"
    else
        fail "$kind over a hard link: exit $rc '$out', folder '$(listing "$hard")'"
    fi
    if $have_strace; then
        # The last of the writes in chunks of 1 MiB fails; then every write from it on.
        last=$((($(stat -c %s "$work/expected/p.$kind") + 1048575) / 1048576))
        while IFS=';' read -r when copy message; do
            fresh_hard $kind
            refused "$kind over a hard link, write $when fails (EIO)" "$message" "$hard" \
                "alias.$kind out.$kind" "$hard/out.$kind" "$copy" \
                "${traced[@]}" -e "inject=pwrite64:error=EIO:when=$when" $(writer $kind "$hard/alias.$kind")
        done <<CASES
$last;$work/hard.old;I/O error 5
$last+;;I/O error 5; the old bytes could not be put back, so $hard/alias.$kind may hold part of its new content
CASES
    fi
done

# ---------------------------------------------------------------------------------------------
# Over a symbolic link: the link stays, its target is replaced whole.
mkdir -p "$work/link/real"
for kind in gpl bps; do
    random_file "$work/link/real/out.$kind" 100
    ln -s real/out.$kind "$work/link/out.$kind"
    inode=$(stat -c %i "$work/link/real/out.$kind")
    run $(writer $kind "$work/link/out.$kind")
    if [ "$rc" -eq 0 ] && [ -L "$work/link/out.$kind" ] &&
        [ "$(readlink "$work/link/out.$kind")" = real/out.$kind ] &&
        [ "$(stat -c %i "$work/link/real/out.$kind")" != "$inode" ] &&
        cmp -s "$work/link/real/out.$kind" "$work/expected/p.$kind"; then
        pass "$kind over a symbolic link: still a link, its target replaced whole"
    else
        fail "$kind over a symbolic link: exit $rc '$out'"
    fi
done
[ "$(listing "$work/link/real")" = "out.bps out.gpl" ] || fail "symbolic links: left '$(listing "$work/link/real")'"

# ---------------------------------------------------------------------------------------------
# A folder without write permission: no new file there; an existing writable one is written in
# place, whole.
if ! $can_drop; then
    skip "folder without write permission: cannot run as uid 65534"
else
    shut=$work/shut
    mkdir "$shut"
    random_file "$shut/out.gpl" 7000
    random_file "$shut/out.bps" 7000
    chmod 0666 "$shut/out.gpl" "$shut/out.bps"
    $is_root && chown 65534:65534 "$shut"
    chmod 0555 "$shut"
    for kind in gpl bps; do
        refused "$kind as a new file in a folder without write permission" "File access denied" \
            "$shut" "out.bps out.gpl" "$shut/new.$kind" absent \
            "${unprivileged[@]}" $(writer $kind "$shut/new.$kind")
        run "${unprivileged[@]}" $(writer $kind "$shut/out.$kind")
        if [ "$rc" -eq 0 ] && cmp -s "$shut/out.$kind" "$work/expected/p.$kind" &&
            [ "$(listing "$shut")" = "out.bps out.gpl" ]; then
            pass "$kind over a writable file in a folder without write permission: written in place, whole"
        else
            fail "$kind over a file in a folder without write permission: exit $rc '$out', folder '$(listing "$shut")'"
        fi
    done
fi

# ---------------------------------------------------------------------------------------------
# Killed while writing, and failing writes, on the replace path: the old file whole, nothing else
# in the folder.
if ! $have_strace; then
    skip "killed and failing writes: strace cannot trace here"
else
    mkdir "$work/kill"
    for kind in gpl bps; do
        target=$work/kill/out.$kind
        while IFS=';' read -r injection message; do
            rm -f "$work/kill/"*
            random_file "$target" 3000
            cp "$target" "$work/kill.old"
            if [ -z "$message" ]; then
                run "${traced[@]}" -e "inject=$injection" $(writer $kind "$target")
                if [ "$rc" -eq 137 ] && cmp -s "$target" "$work/kill.old" &&
                    [ "$(listing "$work/kill")" = "out.$kind" ]; then
                    pass "$kind killed ($injection): old file whole, nothing else left"
                else
                    fail "$kind killed ($injection): exit $rc, folder '$(listing "$work/kill")'"
                fi
            else
                refused "$kind write fails ($injection)" "$message" "$work/kill" "out.$kind" \
                    "$target" "$work/kill.old" "${traced[@]}" -e "inject=$injection" $(writer $kind "$target")
            fi
        done <<'CASES'
write:signal=KILL:when=1;
fdatasync:signal=KILL:when=1;
write:error=EIO:when=1;I/O error 5
write:error=ENOSPC:when=1;Disk full
fdatasync:error=EIO;I/O error 5
?rename,?renameat,?renameat2:error=EACCES;File access denied
CASES
    done
fi

echo "file fault cases: $passes passed, $failures failed, $skips skipped"
[ "$failures" -eq 0 ]
