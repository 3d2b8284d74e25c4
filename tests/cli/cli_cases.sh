#!/usr/bin/env bash
# Runs tintora-cli over a table of command lines and checks status, standard output, standard
# error and the bytes of the files it writes.
#   cli_cases.sh <tintora-cli> <version>
set -uo pipefail

cli=$(realpath "$1") version=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

failures=0 cases=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# put FILE OFFSET HEXBYTES...: writes bytes into a file at an offset.
put() {
    local file=$1 offset=$2 bytes=
    shift 2
    for b in "$@"; do bytes+="\\x$b"; done
    printf "$bytes" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}

# bytes FILE OFFSET COUNT: the bytes as lower-case hex, blank-separated.
bytes() { od -An -tx1 -v -j "$2" -N "$3" "$1" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }

# A 512 KiB cartridge image: zeros, a header with right checksums, a colour in the first slot.
rom=base.gbc
head -c 524288 /dev/zero >"$rom"
printf 'TINTORA' | dd of="$rom" bs=1 seek=$((0x134)) conv=notrunc status=none
put "$rom" $((0x143)) 80
put "$rom" $((0x148)) 04
put "$rom" $((0x72660)) ff 7f 1f 00
sum=0
for b in $(bytes "$rom" $((0x134)) 25); do sum=$((sum + 0x$b)); done
header=$(((-(sum + 25)) & 0xFF))
put "$rom" $((0x14D)) "$(printf '%02x' "$header")"
global=$(((sum + header + 0xff + 0x7f + 0x1f) & 0xFFFF))
put "$rom" $((0x14E)) $(printf '%02x %02x' $((global >> 8)) $((global & 0xFF)))
chmod a-w "$rom" # only ever copied or read

usage=$("$cli" --help)

# t NAME STATUS STDOUT STDERR ARGS...: one case. STDERR "usage:MSG" stands for the message and
# the usage text; STDOUT "*" for any output.
t() {
    local name=$1 want_status=$2 want_out=$3 want_err=$4
    shift 4
    cases=$((cases + 1))
    # A case that hangs ends as status 124.
    timeout 30 "$cli" "$@" >out.txt 2>err.txt
    local status=$?
    [ "$status" -eq "$want_status" ] || fail "$name: status $status, expected $want_status"
    if [ "$want_out" != "*" ] && [ "$(cat out.txt)" != "$want_out" ]; then
        fail "$name: standard output differs:"
        diff <(echo "$want_out") out.txt >&2
    fi
    case $want_err in
    usage:*) want_err="tintora-cli: ${want_err#usage:}"$'\n'"$usage" ;;
    esac
    if [ "$(cat err.txt)" != "$want_err" ]; then
        fail "$name: standard error differs:"
        diff <(echo "$want_err") err.txt >&2
    fi
}

# expect_bytes NAME FILE OFFSET HEX: the file holds these bytes there.
expect_bytes() {
    local got
    got=$(bytes "$2" "$3" $(($(wc -w <<<"$4"))))
    [ "$got" = "$4" ] || fail "$1: $2 at $3 holds '$got', expected '$4'"
}

# expect_changes NAME ORIGINAL FILE N: the files are the same size and differ in N bytes.
expect_changes() {
    [ "$(stat -c %s "$2")" = "$(stat -c %s "$3")" ] || fail "$1: $3 changed size"
    local n
    n=$(cmp -l "$2" "$3" | wc -l)
    [ "$n" -eq "$4" ] || fail "$1: $3 differs from $2 in $n bytes, expected $4"
}

fresh() { cp "$rom" "$1" && chmod u+w "$1"; }

# --- Usage ---------------------------------------------------------------------------------
t "help" 0 "*" "" --help
[ "${usage%%$'\n'*}" = "Usage: tintora-cli COMMAND ARGUMENT... [OPTION]..." ] || fail "usage line: ${usage%%$'\n'*}"
t "help wins" 0 "$usage" "" list "$rom" --help --bogus
t "version" 0 "tintora-cli $version" "" --version
t "no command" 2 "" "usage:no command given"
t "unknown command" 2 "" "usage:unknown command 'frob'" frob "$rom"
t "unknown option" 2 "" "usage:unknown option '--bogus'" list --bogus "$rom"
t "unknown short option" 2 "" "usage:unknown option '-x'" list -x "$rom"
t "option of another command" 2 "" "usage:option '--json' does not go with 'set'" \
    set "$rom" 1 '$0' '$0' '$0' '$0' --json
t "output for list" 2 "" "usage:option '-o' does not go with 'list'" list "$rom" -o x.gbc
t "output without a name" 2 "" "usage:option '-o' needs a file name" set "$rom" 1 '$0' '$0' '$0' '$0' -o
t "too few arguments" 2 "" "usage:'set' takes ROM SLOT C1 C2 C3 C4 (6 arguments), not 5" \
    set "$rom" 1 '$0' '$0' '$0'
t "too many arguments" 2 "" "usage:'list' takes ROM (1 argument), not 2" list "$rom" extra
t "patch arguments" 2 "" "usage:'patch' takes ORIGINAL EDITED OUT (3 arguments), not 2" patch a b

# --- list and info -------------------------------------------------------------------------
listing=" 1  Routes        0x72660  7FFF 001F 0000 0000
 2  Pallet        0x72668  0000 0000 0000 0000
 3  Viridian      0x72670  0000 0000 0000 0000
 4  Pewter        0x72678  0000 0000 0000 0000
 5  Cerulean      0x72680  0000 0000 0000 0000
 6  Lavender      0x72688  0000 0000 0000 0000
 7  Vermillion    0x72690  0000 0000 0000 0000
 8  Celadon       0x72698  0000 0000 0000 0000
 9  Fuschia       0x726A0  0000 0000 0000 0000
10  Cinnibar      0x726A8  0000 0000 0000 0000
11  Indigo        0x726B0  0000 0000 0000 0000
12  Saffron City  0x726B8  0000 0000 0000 0000"
t "list" 0 "$listing" "" list "$rom"
json='{"slots": [{"slot": 1, "caption": "Routes", "offset": 468576, "words": [32767, 31, 0, 0]}'
for n in 2 3 4 5 6 7 8 9 10 11 12; do
    captions=(- - Pallet Viridian Pewter Cerulean Lavender Vermillion Celadon Fuschia Cinnibar Indigo " Saffron City")
    json+=", {\"slot\": $n, \"caption\": \"${captions[$n]}\", \"offset\": $((0x72660 + 8 * (n - 1))), \"words\": [0, 0, 0, 0]}"
done
json+=']}'
t "list --json" 0 "$json" "" list --json "$rom"
t "list options after --" 1 "" "tintora-cli: --json: File not found." list -- --json
t "list missing file" 1 "" "tintora-cli: missing.gbc: File not found." list missing.gbc
t "list folder" 1 "" "tintora-cli: .: is a folder." list .
head -c 1000 /dev/zero >small.gbc
# Only regular files are read: a device may never end, a pipe never answer.
mkfifo fifo.gbc fifo.gpl
t "list an endless device" 1 "" "tintora-cli: /dev/zero: Not a regular file (a device or a pipe)." list /dev/zero
t "list a named pipe without a writer" 1 "" "tintora-cli: fifo.gbc: Not a regular file (a device or a pipe)." list fifo.gbc
t "import from a named pipe" 1 "" "tintora-cli: fifo.gpl: Not a regular file (a device or a pipe)." import "$rom" fifo.gpl -o x.gbc
[ ! -e x.gbc ] || fail "import from a named pipe wrote x.gbc"
t "list short image" 1 "" "tintora-cli: small.gbc: The cartridge image is too small for the palette \"Routes\": it has 1000 bytes, the palette needs 468584." list small.gbc
if [ -w /dev/full ]; then
    cases=$((cases + 1))
    "$cli" list "$rom" >/dev/full 2>err.txt
    status=$?
    [ "$status" -eq 1 ] && [ "$(cat err.txt)" = "tintora-cli: The output could not be written." ] ||
        fail "list to a full output: status $status, $(cat err.txt)"
fi
t "info" 0 "title: TINTORA
colour flag: 0x80 (colour, also runs on the original)
rom size: 0x04 (512 KiB), file 512 KiB (matches)
header checksum: ok
global checksum: ok" "" info "$rom"
head -c 300 /dev/zero >short.gbc
t "info short image" 1 "" "tintora-cli: short.gbc: The file is too small for a cartridge header: it has 300 bytes, the header ends at 336." info short.gbc
exec 3< <(head -c 300 /dev/zero)
t "info from a pipe" 1 "" "tintora-cli: /dev/fd/3: Not a regular file (a device or a pipe)." info /dev/fd/3
exec 3<&-
: >empty.gbc
empty_message='The cartridge image is empty and too small for the palette "Routes": it has 0 bytes, the palette needs 468584.'
t "list empty image" 1 "" "tintora-cli: empty.gbc: $empty_message" list empty.gbc
t "set empty image" 1 "" "tintora-cli: empty.gbc: $empty_message" set empty.gbc 1 '$0' '$0' '$0' '$0'
t "set empty image -o" 1 "" "tintora-cli: empty.gbc: $empty_message" set empty.gbc 1 '$0' '$0' '$0' '$0' -o never.gbc
t "export empty image" 1 "" "tintora-cli: empty.gbc: $empty_message" export empty.gbc never.gpl
[ ! -e never.gbc ] && [ ! -e never.gpl ] && [ ! -s empty.gbc ] || fail "a refused empty image wrote a file"

# --- set -----------------------------------------------------------------------------------
t "set to another file" 0 "" "" set "$rom" ' saffron CITY ' '#ffffff' '$7FFF' 0x1f '#000000' -o out.gbc
expect_bytes "set to another file" out.gbc $((0x726B8)) "ff 7f ff 7f 1f 00 00 00"
expect_changes "set to another file" "$rom" out.gbc 5
t "set by number, nearest channels" 0 "" "" set "$rom" 2 '#080808' '#fc0400' '$1' 0X7fFf --output=out2.gbc
expect_bytes "set by number" out2.gbc $((0x72668)) "21 04 1f 00 01 00 ff 7f"
t "set the last slot by number, -oOUT" 0 "" "" set "$rom" 12 '$1234' '$0' '$7FFF' '$1' -oout12.gbc
expect_bytes "set the last slot by number" out12.gbc $((0x726B8)) "34 12 00 00 ff 7f 01 00"
expect_changes "set the last slot by number" "$rom" out12.gbc 5
fresh inplace.gbc
t "set in place" 0 "" "" set inplace.gbc pallet '$1234' '$0' '$0' '$5678'
expect_bytes "set in place" inplace.gbc $((0x72668)) "34 12 00 00 00 00 78 56"
expect_changes "set in place" "$rom" inplace.gbc 4
t "set leaves the checksum" 0 "*" "" info inplace.gbc
after=$(((global + 0x34 + 0x12 + 0x78 + 0x56) & 0xFFFF))
grep -qx "$(printf 'global checksum: bad (stored %04X, computed %04X)' "$global" "$after")" out.txt || fail "checksum after set: $(tail -1 out.txt)"
fresh fixed.gbc
t "set --fix-checksum" 0 "" "" set fixed.gbc pallet '$1234' '$0' '$0' '$5678' --fix-checksum
expect_bytes "set --fix-checksum" fixed.gbc $((0x14E)) "$(printf '%02x %02x' $((after >> 8)) $((after & 0xFF)))"
expect_changes "set --fix-checksum" "$rom" fixed.gbc 6
t "fixed checksum" 0 "*" "" info fixed.gbc
grep -qx 'global checksum: ok' out.txt || fail "checksum after --fix-checksum: $(tail -1 out.txt)"
fresh same.gbc
t "unknown slot" 1 "" "tintora-cli: 'Saffron' is not a palette slot: give a number from 1 to 12 or a caption such as Routes or \"Saffron City\"." set same.gbc Saffron '$0' '$0' '$0' '$0'
t "slot 0" 1 "" "tintora-cli: '0' is not a palette slot: give a number from 1 to 12 or a caption such as Routes or \"Saffron City\"." set same.gbc 0 '$0' '$0' '$0' '$0'
t "slot 13" 1 "" "tintora-cli: '13' is not a palette slot: give a number from 1 to 12 or a caption such as Routes or \"Saffron City\"." set same.gbc 13 '$0' '$0' '$0' '$0'
t "short #colour" 1 "" "tintora-cli: '#12345' is not a colour: give #RRGGBB, or a colour word as \$XXXX or 0xXXXX." set same.gbc 1 '#12345' '$0' '$0' '$0'
t "word above 7FFF" 1 "" "tintora-cli: '\$8000' is above 7FFF, the largest colour word." set same.gbc 1 '$0' '$8000' '$0' '$0'
t "five digits" 1 "" "tintora-cli: '0x00001' is not a colour: give #RRGGBB, or a colour word as \$XXXX or 0xXXXX." set same.gbc 1 '$0' '$0' 0x00001 '$0'
t "decimal" 1 "" "tintora-cli: '255' is not a colour: give #RRGGBB, or a colour word as \$XXXX or 0xXXXX." set same.gbc 1 '$0' '$0' '$0' 255
cmp -s "$rom" same.gbc || fail "a refused set changed the file"
t "set missing file" 1 "" "tintora-cli: missing.gbc: File not found." set missing.gbc 1 '$0' '$0' '$0' '$0'
t "set into a folder" 1 "" "tintora-cli: .: is a folder." set "$rom" 1 '$0' '$0' '$0' '$0' -o .
t "set into a missing folder" 1 "" "tintora-cli: nowhere/out.gbc: File not found." set "$rom" 1 '$0' '$0' '$0' '$0' -o nowhere/out.gbc
[ ! -e nowhere ] || fail "a folder appeared"
t "set Copy Colour texts, the word wins" 0 "" "" set "$rom" 1 '#F8F8F8 $7FFF' '#A0A0A0 $5294' '#000000 $001F' '#FFFFFF  0x0001' -o copied.gbc
expect_bytes "set Copy Colour texts" copied.gbc $((0x72660)) "ff 7f 94 52 1f 00 01 00"
t "Copy Colour text, word above 7FFF" 1 "" "tintora-cli: '#FFFFFF \$8000' is above 7FFF, the largest colour word." set same.gbc 1 '#FFFFFF $8000' '$0' '$0' '$0'
t "word before the #" 1 "" "tintora-cli: '\$7FFF #F8F8F8' is not a colour: give #RRGGBB, or a colour word as \$XXXX or 0xXXXX." set same.gbc 1 '$7FFF #F8F8F8' '$0' '$0' '$0'
t "three parts" 1 "" "tintora-cli: '#F8F8F8 \$7FFF x' is not a colour: give #RRGGBB, or a colour word as \$XXXX or 0xXXXX." set same.gbc 1 '#F8F8F8 $7FFF x' '$0' '$0' '$0'
t "Copy Colour text, malformed #" 1 "" "tintora-cli: '#F8F8 \$7FFF' is not a colour: give #RRGGBB, or a colour word as \$XXXX or 0xXXXX." set same.gbc 1 '#F8F8 $7FFF' '$0' '$0' '$0'
cmp -s "$rom" same.gbc || fail "a refused colour changed the file"
# Every 5-bit value as the window shows it (8 * x) and as files write it (bit replication)
# comes back as x; green and blue run other ways, so each channel meets each value.
for form in window file; do
    for k in 0 1 2 3 4 5 6 7; do
        colours=() want=""
        for i in 0 1 2 3; do
            x=$((4 * k + i)) g=$((31 - 4 * k - i)) b=$(((4 * k + i + 7) % 32))
            if [ $form = window ]; then
                colours+=("$(printf '#%02x%02x%02x' $((8 * x)) $((8 * g)) $((8 * b)))")
            else
                colours+=("$(printf '#%02x%02x%02x' $((x << 3 | x >> 2)) $((g << 3 | g >> 2)) $((b << 3 | b >> 2)))")
            fi
            w=$((x | g << 5 | b << 10))
            want+="$(printf '%02x %02x' $((w & 0xFF)) $((w >> 8))) "
        done
        t "set $form colours ${colours[*]}" 0 "" "" set "$rom" 1 "${colours[@]}" -o table.gbc
        expect_bytes "set $form colours ${colours[*]}" table.gbc $((0x72660)) "${want% }"
    done
done

# --- export and import ---------------------------------------------------------------------
for ext in gpl pal hex json; do
    t "export .$ext" 0 "" "" export "$rom" "p.$ext"
    fresh "import-$ext.gbc"
    put "import-$ext.gbc" $((0x72660)) 00 00 00 00
    t "import .$ext" 0 "" "" import "import-$ext.gbc" "p.$ext"
    cmp -s "$rom" "import-$ext.gbc" || fail "export and import through .$ext changed bytes"
done
[ "$(head -5 p.gpl)" = $'GIMP Palette\nName: Tintora\nColumns: 4\n#\n255 255 255\tRoutes 1' ] || fail "p.gpl starts: $(head -5 p.gpl)"
[ "$(bytes p.pal 0 20)" = "4a 41 53 43 2d 50 41 4c 0d 0a 30 31 30 30 0d 0a 34 38 0d 0a" ] || fail "p.pal header"
[ "$(head -2 p.hex)" = $'ffffff\nff0000' ] || fail "p.hex starts: $(head -2 p.hex)"
[ "$(wc -l <p.hex)" -eq 48 ] || fail "p.hex lines"
[ "$(cat p.json)" = "$json" ] || fail "p.json is not the list --json object"
t "export unknown type" 1 "" "tintora-cli: p.txt is not a palette file type Tintora knows: name it .gpl, .pal, .hex or .json." export "$rom" p.txt
head -47 p.hex >short.hex
fresh same.gbc
t "import 47 colours" 1 "" "tintora-cli: short.hex has 47 colours; the twelve palettes take exactly 48." import same.gbc short.hex
{ head -9 p.hex; echo "12345g"; tail -38 p.hex; } >bad.hex
t "import malformed" 1 "" "tintora-cli: bad.hex, line 10: \"12345g\" is not a colour: expected six hex digits rrggbb, with or without \"#\"." import same.gbc bad.hex
t "import missing file" 1 "" "tintora-cli: missing.gpl: File not found." import same.gbc missing.gpl
# A palette file is read only up to 1 MiB: 1 MiB of blank lines is read (and has no colour).
head -c $((1024 * 1024)) /dev/zero | tr '\0' '\n' >blank.hex
t "import 1 MiB of blank lines" 1 "" "tintora-cli: blank.hex has 0 colours; the twelve palettes take exactly 48." import same.gbc blank.hex
echo >>blank.hex
t "import a palette file over 1 MiB" 1 "" "tintora-cli: blank.hex has 1048577 bytes, too many for a palette file (at most 1 MiB)." import same.gbc blank.hex
cmp -s "$rom" same.gbc || fail "a refused import changed the file"
{ echo "GIMP Palette"; echo "# from an editor"; for i in $(seq 48); do printf '%d 0 0\tc%d\n' $((i * 5)) "$i"; done; } >many.gpl
t "import -o --fix-checksum" 0 "" "" import "$rom" many.gpl -o imported.gbc --fix-checksum
# Red 5, 10, 15, 20 ... 240: each channel by its top five bits.
expect_bytes "import" imported.gbc $((0x72660)) "00 00 01 00 01 00 02 00"
expect_bytes "import" imported.gbc $((0x726B8)) "1c 00 1c 00 1d 00 1e 00"
t "imported checksum" 0 "*" "" info imported.gbc
grep -qx 'global checksum: ok' out.txt || fail "checksum after import: $(tail -1 out.txt)"
# 256 colours, as grafx2 and GIMP write them: the first 48 are used, with a note.
{ printf 'JASC-PAL\r\n0100\r\n256\r\n'; for i in $(seq 0 255); do printf '%d %d %d\r\n' $((i < 48 ? 8 * (i % 32) : 255)) $((i < 48 ? 8 * (i / 32) : 255)) 0; done; } >gx.pal
{ echo "GIMP Palette"; echo "Name: grafx2"; for i in $(seq 0 255); do printf '%d %d 0\tc%d\n' $((i < 48 ? 8 * (i % 32) : 255)) $((i < 48 ? 8 * (i / 32) : 255)) "$i"; done; } >gx.gpl
wanted=" 1  Routes        0x72660  0000 0001 0002 0003"
for name in gx.pal gx.gpl; do
    t "import 256 colours from $name" 0 "" "tintora-cli: note: $name has 256 colours; the first 48 were used." import "$rom" "$name" -o many.gbc
    t "listed $name" 0 "*" "" list many.gbc
    [ "$(head -1 out.txt)" = "$wanted" ] || fail "$name slot 1: $(head -1 out.txt)"
    [ "$(sed -n 8p out.txt)" = " 8  Celadon       0x72698  001C 001D 001E 001F" ] || fail "$name slot 8: $(sed -n 8p out.txt)"
    [ "$(sed -n 12p out.txt)" = "12  Saffron City  0x726B8  002C 002D 002E 002F" ] || fail "$name slot 12: $(sed -n 12p out.txt)"
done

# --- patch ---------------------------------------------------------------------------------
t "patch ips" 0 "" "" patch "$rom" out.gbc p.ips
[ "$(bytes p.ips 0 100)" = "50 41 54 43 48 07 26 b8 00 05 ff 7f ff 7f 1f 45 4f 46" ] || fail "p.ips: $(bytes p.ips 0 100)"
t "patch bps" 0 "" "" patch "$rom" out.gbc p.BPS
[ "$(bytes p.BPS 0 4)" = "42 50 53 31" ] || fail "p.BPS header"
[ "$(stat -c %s p.BPS)" -lt 64 ] || fail "p.BPS is $(stat -c %s p.BPS) bytes"
t "patch identical" 1 "" "tintora-cli: The original and the edited file are identical: there is nothing to patch." patch "$rom" "$rom" same.ips
[ ! -e same.ips ] || fail "an identical patch was written"
t "patch unknown type" 1 "" "tintora-cli: p.ups is not a patch type Tintora makes: name it .ips or .bps." patch "$rom" out.gbc p.ups
t "patch missing file" 1 "" "tintora-cli: missing.gbc: File not found." patch "$rom" missing.gbc p.ips
truncate -s $((16 * 1024 * 1024 + 1)) big.gbc
t "ips patch of an edited file above 16 MiB" 1 "" "tintora-cli: An IPS patch cannot make a file above 16 MiB (big.gbc has 16777217 bytes): make a BPS patch instead." patch "$rom" big.gbc big.ips
[ ! -e big.ips ] || fail "an IPS patch above 16 MiB was written"
rm -f big.gbc
mkdir folder.ips
t "patch into a folder" 1 "" "tintora-cli: folder.ips: is a folder." patch "$rom" out.gbc folder.ips

if [ "$failures" -ne 0 ]; then
    echo "$failures of $cases cases failed" >&2
    exit 1
fi
echo "PASS: $cases cases"
