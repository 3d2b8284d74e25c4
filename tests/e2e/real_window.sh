#!/usr/bin/env bash
# Starts the real program on a private X server and checks its two windows from outside, with
# the X tools only: place and size of the main window, the colour window appearing about a second
# later docked under it, following the main window and jumping back when moved away, File > Show
# Color Form, a colour typed into the red field reaching the swatch, and File > Exit.
#   real_window.sh PROGRAM OUTDIR     writes OUTDIR/e2e-screenshot.png for a person to look at
# Without a window manager an X window's frame is its client area, so the outer geometry the
# program docks by is the one xwininfo reports.
set -euo pipefail

program=${1:?usage: real_window.sh PROGRAM OUTDIR}
outdir=${2:?usage: real_window.sh PROGRAM OUTDIR}

fail() {
    echo "e2e: FAIL: $*" >&2
    if [ -n "${work:-}" ] && [ -s "$work/tintora.log" ]; then
        echo "e2e: the program's output:" >&2
        tail -n 40 "$work/tintora.log" >&2
    fi
    exit 1
}
ok() { echo "e2e: ok: $*"; }

for tool in Xvfb xdotool xwininfo xprop import convert identify timeout; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/dev.sh installs it)"
done
[ -x "$program" ] || fail "no program at $program"
mkdir -p "$outdir"

work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-e2e.XXXXXX")
xvfb_pid= app_pid=
stop() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill "$pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}
cleanup() {
    stop "$app_pid"
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
# A timeout or Ctrl-C ends the script through exit, so the EXIT trap still stops both processes.
trap 'exit 1' INT TERM HUP

# Every X call is bounded, so a wedged server fails the test instead of hanging it.
x() { timeout 10 "$@"; }

now_ms() {
    local t=${EPOCHREALTIME/[.,]/}
    echo $((t / 1000))
}

# Xvfb picks a free display itself and writes its number once it accepts clients. Servers that
# start at the same moment can still trip over each other, so one that does not answer is
# replaced, a few times at most.
start_xvfb() {
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    [ -s "$work/display" ] || return 1
    export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
    timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1
}
display_up() {
    local attempt
    for attempt in 1 2 3; do
        start_xvfb && return 0
        echo "e2e: Xvfb attempt $attempt gave no working display (${DISPLAY:-none}):" >&2
        cat "$work/xvfb.log" >&2
        stop "$xvfb_pid"
        xvfb_pid=
    done
    fail "Xvfb did not start"
}
display_up
unset WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

alive() {
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited"
}

# Visible top-level windows with exactly this title, one id a line.
visible() {
    x xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# Prints "X Y WIDTH HEIGHT": the outer (frame) geometry of a window on the screen.
frame() {
    x xwininfo -frame -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

# Prints "WIDTH HEIGHT" of a window's client area.
client() {
    local WIDTH HEIGHT
    eval "$(x xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    echo "$WIDTH $HEIGHT"
}

# Waits up to a limit (ms) for the colour window to sit at the given place; prints how long it took.
wait_at() {
    local id=$1 want_x=$2 want_y=$3 limit=$4 what=$5 start gx gy gw gh
    start=$(now_ms)
    while :; do
        read -r gx gy gw gh < <(frame "$id")
        if [ "$gx" -eq "$want_x" ] && [ "$gy" -eq "$want_y" ]; then
            echo $(($(now_ms) - start))
            return 0
        fi
        (($(now_ms) - start <= limit)) || fail "$what: colour window at $gx,$gy, not $want_x,$want_y after $limit ms"
        sleep 0.02
    done
}

# The colour of one screen pixel of a picture, as RRGGBB.
pixel() {
    convert "$1" -crop "1x1+$2+$3" +repage -depth 8 txt:- | grep -Eo '#[0-9A-Fa-f]{6}' | head -n 1 | tr -d '#'
}

launch() {
    QT_QPA_PLATFORM=xcb "$program" >"$work/tintora.log" 2>&1 &
    app_pid=$!
    started=$(now_ms)
}
launch

# 1. The main window, then the colour window about a second after start, never before 0.8 s.
main= colors= main_seen= colors_seen= relaunches=0
while [ -z "$colors" ]; do
    # A display that a racing server took away again is the machine's fault, not the program's:
    # start over on a new one.
    if [ -z "$main" ] && ! kill -0 "$app_pid" 2>/dev/null && ((relaunches < 2)) &&
        grep -q 'could not connect to display' "$work/tintora.log"; then
        echo "e2e: the program could not reach $DISPLAY; starting over on a new display" >&2
        stop "$xvfb_pid"
        display_up
        launch
        relaunches=$((relaunches + 1))
    fi
    alive
    t=$(($(now_ms) - started))
    if [ -z "$main" ]; then
        main=$(visible Tintora | head -n 1)
        [ -z "$main" ] || main_seen=$t
        ((t < 20000)) || fail "no window \"Tintora\" within 20 s of start"
    fi
    colors=$(visible "Colors Form" | head -n 1)
    if [ -n "$colors" ]; then
        colors_seen=$t
        ((t >= 800)) || fail "\"Colors Form\" was mapped $t ms after start, before the 1 s timer"
        [ -n "$main" ] || fail "\"Colors Form\" appeared before the main window"
    elif [ -n "$main" ]; then
        ((t <= main_seen + 2500)) || fail "no window \"Colors Form\" within 2.5 s of the main window"
    fi
    sleep 0.05
done
[ "$(visible Tintora | wc -l)" -eq 1 ] || fail "more than one visible window \"Tintora\""
ok "main window mapped $main_seen ms after start; colour window $colors_seen ms after start"

read -r mx my mw mh < <(frame "$main")
read -r cw ch < <(client "$main")
menubar=$((ch - 289))
[ "$mx,$my" = "196,113" ] || fail "main window at $mx,$my, not 196,113"
[ "$cw" -eq 529 ] || fail "main window client width $cw, not 529"
((menubar > 0 && menubar <= 48)) || fail "main window client height $ch is not 289 plus a menu bar"
[ "$mw,$mh" = "$cw,$ch" ] || fail "main window frame ${mw}x$mh differs from its client ${cw}x$ch without a window manager"
ok "main window at $mx,$my, client ${cw}x$ch (289 plus a $menubar px menu bar)"

# Fixed size, no maximise button (Motif hints: function and decoration bits 0x10 and 0x40).
hints=$(x xprop -id "$main" WM_NORMAL_HINTS _MOTIF_WM_HINTS)
grep -q "minimum size: $mw by $mh" <<<"$hints" && grep -q "maximum size: $mw by $mh" <<<"$hints" ||
    fail "main window is resizable: $hints"
read -r mwm_functions mwm_decorations < <(sed -n 's/.*= 0x[0-9a-f]*, \(0x[0-9a-f]*\), \(0x[0-9a-f]*\),.*/\1 \2/p' <<<"$hints")
[ -n "$mwm_functions" ] || fail "main window sets no Motif hints: $hints"
((!(mwm_functions & 0x10) && !(mwm_decorations & 0x40))) || fail "main window offers maximise: $hints"
ok "main window fixed at ${mw}x$mh, without maximise"

props=$(x xprop -id "$colors" WM_NORMAL_HINTS _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR)
grep -q "_NET_WM_WINDOW_TYPE_UTILITY" <<<"$props" || fail "colour window is not a tool window: $props"
grep -qi "window id # $(printf '0x%x' "$main")\$" <<<"$props" || fail "colour window does not belong to the main window: $props"
grep -q "minimum size: 440 by 97" <<<"$props" && grep -q "maximum size: 440 by 97" <<<"$props" ||
    fail "colour window is not fixed at 440x97: $props"
ok "colour window is a tool window of the main window, fixed at 440x97"

# 2. Docked at once: left under left, top at the main window's outer bottom.
read -r gx gy gw gh < <(frame "$colors")
[ "$gw,$gh" = "440,97" ] || fail "colour window ${gw}x$gh, not 440x97"
took=$(wait_at "$colors" "$mx" $((my + mh)) 500 "first show")
ok "colour window 440x97 docked at $mx,$((my + mh)) (${took} ms after it was seen)"

# The picture for a person, and a look at it: silver main window, red/green/blue channel fields,
# black swatch and hex box.
shot=$outdir/e2e-screenshot.png
x import -window root "$work/screen.png"
left=$mx top=$my width=$((mw > 440 ? mw : 440)) height=$((mh + 97))
convert "$work/screen.png" -crop "${width}x$height+$left+$top" +repage -strip "$shot"
[ "$(identify -format '%wx%h' "$shot")" = "${width}x$height" ] || fail "screenshot has the wrong size"
ok "screenshot $shot (${width}x$height)"
cx=$mx cy=$((my + mh))
while read -r px py want what; do
    got=$(pixel "$work/screen.png" "$px" "$py")
    [ "${got^^}" = "$want" ] || fail "$what at $px,$py is #$got, not #$want"
done <<EOF
$((mx + 300)) $((my + mh - 40)) C0C0C0 main window background
$((cx + 5)) $((cy + 5)) C0C0C0 colour window background
$((cx + 134)) $((cy + 19)) FF0000 red field
$((cx + 134)) $((cy + 43)) 008000 green field
$((cx + 134)) $((cy + 67)) 0000FF blue field
$((cx + 44)) $((cy + 52)) 000000 swatch at start
$((cx + 355)) $((cy + 35)) 000000 left hex box
EOF
ok "screen shows silver windows, red/green/blue channel fields, a black swatch and hex boxes"

# 3. The main window moves: the colour window follows within half a second.
while read -r nx ny; do
    x xdotool windowmove "$main" "$nx" "$ny"
    read -r mx my mw mh < <(frame "$main")
    [ "$mx,$my" = "$nx,$ny" ] || fail "main window did not move to $nx,$ny (at $mx,$my)"
    took=$(wait_at "$colors" "$mx" $((my + mh)) 500 "main window moved to $nx,$ny")
    ok "main window moved to $nx,$ny: colour window followed to $mx,$((my + mh)) in $took ms"
done <<EOF
400 300
40 300
40 60
EOF

# 4. The colour window is moved away: it jumps back within half a second.
while read -r nx ny; do
    x xdotool windowmove "$colors" "$nx" "$ny"
    took=$(wait_at "$colors" "$mx" $((my + mh)) 500 "colour window moved to $nx,$ny")
    ok "colour window moved to $nx,$ny: back at $mx,$((my + mh)) in $took ms"
done <<EOF
700 500
$((mx + 150)) $((my + mh))
$mx 10
EOF
alive


# Visible windows besides the root and the two windows: "ID X Y WIDTH HEIGHT" a line.
others() {
    local id ox oy ow oh
    for id in $(x xdotool search --onlyvisible --name '' 2>/dev/null); do
        [ "$id" != "$root" ] && [ "$id" != "$main" ] && [ "$id" != "$colors" ] || continue
        read -r ox oy ow oh < <(frame "$id")
        ((ow > 1 && oh > 1)) && echo "$id $ox $oy $ow $oh"
    done
    return 0
}
# 4b. "Open Rom" with a path typed into the dialog and Enter, as a user does. Typing shows the
# file name's completions; nothing of the dialog may stay open afterwards, or it keeps the keys
# that the later steps type into the colour window.
root=$(($(x xwininfo -root | awk '/Window id:/ { print $4; exit }')))
head -c 524288 /dev/zero >"$work/typed.gb"
# "Open Rom" lies at 8,10 (75x25) on the first page; the page starts 4,58 inside the window.
x xdotool mousemove $((mx + 4 + 8 + 37)) $((my + 58 + 10 + 12)) click 1
dialog=
for _ in $(seq 60); do
    dialog=$(others | awk '$4 > 300 && $5 > 200 { print $1; exit }')
    [ -n "$dialog" ] && break
    sleep 0.05
done
[ -n "$dialog" ] || fail "Open Rom showed no file dialog"
x xdotool type --delay 20 "$work/typed.gb"
sleep 0.3
x xdotool key Return
left=
for _ in $(seq 40); do
    left=$(others)
    [ -z "$left" ] && break
    sleep 0.05
done
[ -z "$left" ] || fail "after Open Rom with a typed path, windows stay open: $left"
ok "Open Rom with a typed path and Enter: the dialog and its completions closed"

# 5. File opens its menu just under the menu bar; its seventh command, "Show Color Form" (Open,
# Save, Save As..., Import Palettes..., Export Palettes... and Export Patch... come first), brings
# the colour window to the front and gives it the focus. Closing the colour window is not tried: without a window manager nothing can ask a window to close.
# Clicks File at the menu bar's left and waits for its menu; sets popup, px, py, pw, ph.
open_file_menu() {
    local found=
    x xdotool mousemove $((mx + 12)) $((my + menubar / 2)) click 1
    for _ in $(seq 40); do
        found=$(others | head -n 1)
        [ -z "$found" ] || break
        sleep 0.05
    done
    [ -n "$found" ] || fail "clicking File at the menu bar's left opened no menu"
    read -r popup px py pw ph <<<"$found"
    ((px >= mx && px <= mx + 40 && py > my && py <= my + menubar + 4)) ||
        fail "File menu at $px,$py, not under the menu bar at $mx,$my"
}
open_file_menu
ok "File menu opened at $px,$py (${pw}x$ph), under the menu bar"
x xdotool key Down Down Down Down Down Down Down Return
focus=
for _ in $(seq 40); do
    focus=$(x xdotool getwindowfocus 2>/dev/null) || focus=
    [ "$focus" = "$colors" ] && break
    sleep 0.05
done
[ "$focus" = "$colors" ] || fail "Show Color Form did not activate the colour window (focus on ${focus:-nothing})"
! x xwininfo -id "$popup" 2>/dev/null | grep -q IsViewable || fail "the File menu stayed open"
sleep 0.3
extra=$(others)
[ -z "$extra" ] || fail "Show Color Form left another window open: $extra"
wait_at "$colors" "$mx" $((my + mh)) 500 "after Show Color Form" >/dev/null
ok "File > Show Color Form closed the menu, focused the colour window, still docked"

# 6. One colour from the keyboard: 248 typed into the red field turns the swatch pure red.
cx=$mx cy=$((my + mh))
x xdotool mousemove $((cx + 120)) $((cy + 19)) click 1
x xdotool key ctrl+a
x xdotool type --delay 20 248
x xdotool key Tab
swatch=
for _ in $(seq 25); do
    x import -window root "$work/screen.png"
    swatch=$(pixel "$work/screen.png" $((cx + 44)) $((cy + 52)))
    [ "${swatch^^}" = F80000 ] && break
    sleep 0.1
done
[ "${swatch^^}" = F80000 ] || fail "after typing 248 into the red field the swatch is #$swatch, not #F80000"
ok "248 typed into the red field: swatch #F80000"

alive

# 7. File > Exit (after Show Color Form) ends the program by itself, with status 0; in a
# sanitizer build this is also where leaks are looked for.
open_file_menu
x xdotool key Down Down Down Down Down Down Down Down Return
for _ in $(seq 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "File > Exit: the program still runs after 20 s"
status=0
wait "$app_pid" || status=$?
app_pid=
[ "$status" -eq 0 ] || fail "File > Exit: the program ended with status $status"
ok "File > Exit ended the program with status 0"
echo "e2e: all checks passed"
