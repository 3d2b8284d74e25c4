#!/usr/bin/env bash
# Takes the README's pictures from the real program on a private X server, so they can be refreshed
# after any change to the windows.
#   scripts/screenshots.sh [program]    program: the built tintora (default build/ui/tintora)
# Writes docs/screenshots/main-window.png (the main window with the colour window docked under it),
# docs/screenshots/palette-page.png (the "Cerulean" page) and docs/screenshots/preview.png (the
# "Pallet" page of a sample image, read back and previewed; tintora-cli beside the program makes
# the sample). Needs Xvfb, xdotool and ImageMagick.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
program=$(realpath "${1:-$root/build/ui/tintora}")
out=$root/docs/screenshots

fail() {
    echo "screenshots: $*" >&2
    exit 1
}
[ -x "$program" ] || fail "no program at $program (build it first)"

work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-shots.XXXXXX")
xvfb_pid= app_pid=
cleanup() {
    [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb did not start"; }
    sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb gave no display"
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
unset WAYLAND_DISPLAY

QT_QPA_PLATFORM=xcb "$program" >"$work/tintora.log" 2>&1 &
app_pid=$!

# Prints the id of the visible window with exactly this title, waiting up to ten seconds.
find_window() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || { cat "$work/tintora.log" >&2; fail "the program exited"; }
        sleep 0.1
    done
    fail "no window \"$1\""
}

# Prints "X Y WIDTH HEIGHT" of a window on the screen.
geometry() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=[0-9]+$')"
    echo "$X $Y $WIDTH $HEIGHT"
}

# Saves the given windows as they sit on the screen, on a transparent ground cropped to the
# smallest rectangle that holds them all.
shoot() {
    local file=$1 left=100000 top=100000 right=0 bottom=0 x y w h id
    shift
    local -a rects=() layers=()
    for id in "$@"; do
        read -r x y w h < <(geometry "$id")
        rects+=("$x $y $w $h")
        ((x < left)) && left=$x
        ((y < top)) && top=$y
        ((x + w > right)) && right=$((x + w))
        ((y + h > bottom)) && bottom=$((y + h))
    done
    import -window root "$work/screen.png"
    for rect in "${rects[@]}"; do
        read -r x y w h <<<"$rect"
        layers+=("(" "$work/screen.png" -crop "${w}x$h+$x+$y" +repage ")"
            -geometry "+$((x - left))+$((y - top))" -composite)
    done
    convert -size "$((right - left))x$((bottom - top))" xc:none "${layers[@]}" -strip "$file"
    echo "wrote $file ($((right - left))x$((bottom - top)))"
}

main=$(find_window Tintora)
colors=$(find_window "Colors Form")
# The colour window follows the main window on a 100 ms timer; let it settle under it.
sleep 1

mkdir -p "$out"
shoot "$out/main-window.png" "$main" "$colors"

# The first page holds the commands; "Cerulean" is the fifth palette page after it.
xdotool windowfocus --sync "$main"
for _ in 1 2 3 4 5; do
    xdotool key --clearmodifiers ctrl+Tab
    sleep 0.1
done
sleep 0.5
shoot "$out/palette-page.png" "$main"

# A sample image whose "Pallet" palette tintora-cli sets, opened from the command line; its
# colours read back into the page and shown on the sample screen.
cli=$(dirname "$program")/../cli/tintora-cli
[ -x "$cli" ] || fail "no tintora-cli at $cli"
head -c 524288 /dev/zero >"$work/sample.gbc"
"$cli" set "$work/sample.gbc" pallet '#f8d0a0' '#68c0f8' '#a048c8' '#f8f8e0' >/dev/null
kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
QT_QPA_PLATFORM=xcb "$program" "$work/sample.gbc" >"$work/tintora.log" 2>&1 &
app_pid=$!
main=$(find_window Tintora)
xdotool windowfocus --sync "$main"
for _ in 1 2; do
    xdotool key --clearmodifiers ctrl+Tab
    sleep 0.1
done
sleep 0.3
# "Read From Rom", then "Preview", by their places in the window.
xdotool mousemove --window "$main" 124 226 click 1
sleep 0.2
xdotool mousemove --window "$main" 91 250 click 1
xdotool mousemove --window "$main" 500 290
sleep 0.5
shoot "$out/preview.png" "$main"
