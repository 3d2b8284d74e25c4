#!/usr/bin/env bash
# The zip a Windows user gets, made by CPack from the build, unpacked into a scratch folder and
# run under wine64 on a private Xvfb, checked from outside with the X tools.
#   packed_folder.sh fresh  BUILD VERSION OUTDIR
#       a prefix with nothing added (no fonts, no DLL path): tintora-cli.exe --version, then
#       tintora.exe with an image until its window shows; every DLL of the folder is loaded,
#       nothing is missing, and no DLL comes from outside the folder but wine's own
#   packed_folder.sh window BUILD VERSION OUTDIR [LINUX_PROGRAM]
#       a prefix with wine's fonts: tintora.exe with an image on its command line; the title
#       "Tintora", the main window's size, the colour window docked under it, and the page with
#       the status line against the Linux program's started the same way; writes
#       OUTDIR/windows-screenshot.png (and linux-screenshot.png) for a person to look at
set -euo pipefail

mode=${1:?usage: packed_folder.sh fresh|window BUILD VERSION OUTDIR [LINUX_PROGRAM]}
build=${2:?}
version=${3:?}
outdir=${4:?}
linux_program=${5:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
    echo "windows: FAIL: $*" >&2
    if [ -n "${work:-}" ] && [ -s "$work/tintora.log" ]; then
        echo "windows: the program's output:" >&2
        grep -v 'trace:loaddll' "$work/tintora.log" | tail -n 30 >&2
    fi
    exit 1
}
ok() { echo "windows: ok: $*"; }

for tool in Xvfb xdotool xwininfo import convert unzip cpack timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/dev.sh installs it)"
done

# shellcheck source=../../scripts/wine-env.sh
. "$here/../../scripts/wine-env.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-windows.XXXXXX")
app_pid='' linux_pid=''
cleanup() {
    for pid in $app_pid $linux_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    wine_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
unset WINEPATH
mkdir -p "$outdir"

# The zip, as scripts/dev.sh windows makes it, unpacked.
package=tintora-$version-windows-x64
timeout 120 cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack did not make the zip"; }
[ -f "$work/package/$package.zip" ] || fail "no $package.zip"
mkdir "$work/user"
unzip -q "$work/package/$package.zip" -d "$work/user"
folder=$work/user/$package
[ -f "$folder/tintora.exe" ] || fail "the zip holds no $package/tintora.exe"
ok "$package.zip unpacked: $(cd "$folder" && find . -type f | sort | tr '\n' ' ')"

# An image of the least size that holds every palette, named in the Windows form.
head -c 524288 /dev/zero >"$work/rom.gb"
rom_windows="Z:${work//\//\\}\\rom.gb"

wine_display "$work" || fail "Xvfb did not start"
if [ "$mode" = fresh ]; then
    export WINEPREFIX=$work/prefix WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
    mkdir "$WINEPREFIX"
    "$WINESERVER" -p
    timeout 300 "$WINE" wineboot --init >"$work/wineboot.log" 2>&1
else
    wine_prefix "$work/prefix" >"$work/wineboot.log" 2>&1 ||
        { cat "$work/wineboot.log" >&2; fail "the prefix was not made"; }
fi

cd "$folder"
x() { timeout 10 "$@"; }
# Visible top-level windows with exactly this title, one id a line.
visible() { x xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
# "X Y WIDTH HEIGHT" of a window on the screen.
geometry() {
    x xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}
wait_for() {
    local title=$1 pid=$2 id=
    for _ in $(seq 300); do
        id=$(visible "$title" | head -n 1)
        [ -n "$id" ] && break
        kill -0 "$pid" 2>/dev/null || fail "the program exited before \"$title\" showed"
        sleep 0.1
    done
    [ -n "$id" ] || fail "no window \"$title\" within 30 s"
    echo "$id"
}

if [ "$mode" = fresh ]; then
    out=$(timeout 60 "$WINE" tintora-cli.exe --version 2>"$work/cli.log" | tr -d '\r') ||
        { cat "$work/cli.log" >&2; fail "tintora-cli.exe --version failed"; }
    [ "$out" = "tintora-cli $version" ] || fail "tintora-cli.exe --version printed \"$out\""
    ok "tintora-cli.exe --version: $out"

    WINEDEBUG=+loaddll,err+module timeout 120 "$WINE" tintora.exe "$rom_windows" \
        >"$work/tintora.log" 2>&1 &
    app_pid=$!
    main=$(wait_for Tintora "$app_pid")
    ok "tintora.exe showed \"Tintora\" from the folder alone"
    ! grep -q 'err:module' "$work/tintora.log" || fail "a DLL is missing: $(grep 'err:module' "$work/tintora.log" | head -n 3)"
    # trace:loaddll:build_module Loaded L"Z:\\...\\Qt6Core.dll" at ...: native
    tr -d '\r' <"$work/tintora.log" | sed -n 's/.*Loaded L"\(.*\)" at .*: native$/\1/p' |
        sed 's/\\\\/\\/g' | sort -u >"$work/native"
    folder_windows="Z:${folder//\//\\}\\"
    outside=$(grep -vF "$folder_windows" "$work/native" | grep -viF '\tintora.exe' || true)
    [ -z "$outside" ] || fail "DLLs loaded from outside the folder: $outside"
    sed "s/^.\{${#folder_windows}\}//; s/\\\\/\\//g" "$work/native" | grep -i '\.dll$' |
        sort >"$work/loaded"
    (cd "$folder" && find . -iname '*.dll' | sed 's|^\./||' | sort) >"$work/shipped"
    diff -u "$work/shipped" "$work/loaded" >"$work/dll.diff" ||
        fail "shipped DLLs (-) and loaded DLLs (+) differ: $(cat "$work/dll.diff")"
    ok "every shipped DLL was loaded and no other came from outside wine: $(tr '\n' ' ' <"$work/loaded")"
    exit 0
fi

# window: the deployed program with an image on its command line.
timeout 120 "$WINE" tintora.exe "$rom_windows" >"$work/tintora.log" 2>&1 &
app_pid=$!
main=$(wait_for Tintora "$app_pid")
colors=$(wait_for "Colors Form" "$app_pid")
ok "windows \"Tintora\" and \"Colors Form\" shown"
sleep 0.5
read -r mx my mw mh < <(geometry "$main")
read -r cx cy cw ch < <(geometry "$colors")
menubar=$((mh - 289))
[ "$mw" -eq 529 ] || fail "main window client width $mw, not 529"
((menubar > 0 && menubar <= 48)) || fail "main window client height $mh is not 289 plus a menu bar"
ok "main window client ${mw}x$mh (289 plus a $menubar px menu bar)"
# Without a window manager wine draws the tool window's frame into its X window; it sits at the
# main window's bottom edge, its frame's left beside the main window's left.
[ "$cy" -eq $((my + mh)) ] || fail "colour window at y $cy, not under the main window (bottom $((my + mh)))"
((cx >= mx - 8 && cx <= mx + 8)) || fail "colour window at x $cx, not under the main window's left ($mx)"
((cw >= 440 && cw <= 452 && ch >= 97 && ch <= 125)) || fail "colour window ${cw}x$ch is not 440x97 with a tool frame"
ok "colour window ${cw}x$ch docked at $cx,$cy under the main window"

x import -window root "$work/screen.png"
shot=$outdir/windows-screenshot.png
convert "$work/screen.png" -crop "$((cx + cw - mx > mw ? cx + cw - mx : mw))x$((mh + ch))+$mx+$my" +repage \
    -strip "$shot"
ok "screenshot $shot"

# The page below the menu bar as one picture (529x289), and in it the status line: the dark
# pixels right of the buttons (x 100 on), between the tabs and the page's bottom.
page() {
    convert "$1" -crop "529x289+$2+$3" +repage "$4"
}
# Prints "WIDTH HEIGHT LEFT TOP" of the status line's text on the page: its rows found right of
# the buttons, then the whole width of those rows.
status_box() {
    local h y
    read -r _ h _ y < <(convert "$1" -crop "420x200+100+60" +repage -threshold 50% -negate -trim \
        -format '%w %h %X %Y\n' info: | tr -d '+')
    convert "$1" -crop "521x$h+4+$((y + 60))" +repage -threshold 50% -negate -trim \
        -format "%w $h %X $((y + 60))\n" info: | tr -d '+' |
        awk '{ print $1, $2, $3 + 4, $4 }'
}
page "$work/screen.png" "$mx" $((my + menubar)) "$work/windows-page.png"
[ "$(convert "$work/windows-page.png" -crop 1x1+500+250 -depth 8 txt:- | grep -Eo '#[0-9A-F]{6}')" = "#C0C0C0" ] ||
    fail "the page is not silver"
read -r ww wh wx wy < <(status_box "$work/windows-page.png")
((ww > 40 && wh >= 6 && wh <= 16)) || fail "no status line of one text row on the page (found ${ww}x$wh)"
ok "status line shown: ${ww}x$wh at $wx,$wy of the page"

if [ -z "$linux_program" ]; then
    echo "windows: the Linux program was not given: its layout is not compared"
    exit 0
fi
[ -x "$linux_program" ] || fail "no Linux program at $linux_program"
# The same image under a name of the same length as the one wine shows ("Z:/.../rom.gb"), in
# the same place of the screen once the Windows program is gone.
kill "$app_pid" 2>/dev/null || true
"$WINESERVER" -k 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=
cp "$work/rom.gb" "$work/xxrom.gb"
QT_QPA_PLATFORM=xcb "$linux_program" "$work/xxrom.gb" >"$work/linux.log" 2>&1 &
linux_pid=$!
linux=
for _ in $(seq 200); do
    linux=$(x xdotool search --onlyvisible --pid "$linux_pid" --name '^Tintora$' 2>/dev/null | head -n 1 || true)
    [ -n "$linux" ] && break
    sleep 0.1
done
[ -n "$linux" ] || fail "the Linux program showed no window"
sleep 1
read -r lx ly lw lh < <(geometry "$linux")
x import -window root "$work/linux-screen.png"
convert "$work/linux-screen.png" -crop "${lw}x$lh+$lx+$ly" +repage -strip "$outdir/linux-screenshot.png"
page "$work/linux-screen.png" "$lx" $((ly + lh - 289)) "$work/linux-page.png"
read -r lw2 lh2 lx2 ly2 < <(status_box "$work/linux-page.png")
ok "Linux status line ${lw2}x$lh2 at $lx2,$ly2 of its page"
# The same left edge; lower by at most what the taller tab rows of the larger Windows font
# take, and as wide within the two fonts' difference.
((wx >= lx2 - 2 && wx <= lx2 + 2)) || fail "the status line starts at x $wx under wine, $lx2 on Linux"
((wy >= ly2 - 2 && wy <= ly2 + 12)) || fail "the status line is at page row $wy under wine, $ly2 on Linux"
((ww * 10 >= lw2 * 8 && ww * 10 <= lw2 * 15)) || fail "the status line is ${ww} px wide under wine, $lw2 on Linux"
ok "status line where the Linux program has it: left $wx and $lx2, rows $wy and $ly2, widths $ww and $lw2"
