# shellcheck shell=bash
# Sourced by scripts/dev.sh and tests/windows/: Windows programs under wine64 with nothing of the
# machine's own set-up: a private prefix, a private X server, no offer to install Mono or Gecko,
# no menu entries written into the home folder, and every process ended afterwards.
#   wine_display WORK            starts Xvfb (its number in WORK/display), exports DISPLAY
#   wine_prefix PREFIX [WxH]     makes a prefix with wine's fonts, "Arial" mapped to Liberation
#                                Sans, and with WxH every program inside one virtual desktop
#   wine_stop                    ends the prefix's wine processes and the X server
# (The 64-bit prefix misses the 32-bit rundll32 while it is made; that line is harmless.)

# Wine makes Unix file names in the locale's character set: without a UTF-8 locale (a bare root
# sets none) no name outside ASCII can be made.
export LC_ALL=C.UTF-8

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
wine_xvfb_pid=

wine_display() {
    local work=$1 attempt
    unset WAYLAND_DISPLAY
    for attempt in 1 2 3; do
        : >"$work/display"
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
            2>"$work/xvfb.log" &
        wine_xvfb_pid=$!
        for _ in $(seq 100); do
            [ -s "$work/display" ] && break
            kill -0 "$wine_xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$work/display" ]; then
            DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
            export DISPLAY
            timeout 10 xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        fi
        echo "wine: Xvfb attempt $attempt gave no working display" >&2
        kill "$wine_xvfb_pid" 2>/dev/null || true
        wait "$wine_xvfb_pid" 2>/dev/null || true
        wine_xvfb_pid=
    done
    return 1
}

wine_prefix() {
    local prefix=$1 desktop=${2:-}
    export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
    # Kept running until wine_stop, so no program waits for the server or the prefix to start.
    mkdir -p "$prefix"
    "$WINESERVER" -p
    timeout 300 "$WINE" wineboot --init
    # Debian's fonts-wine holds wine's own fonts ("MS Sans Serif", Tahoma, Marlett for the
    # title-bar buttons); a prefix only sees those in its Fonts folder.
    cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
    local reg=$prefix/tintora.reg
    {
        printf 'REGEDIT4\n\n'
        printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\n"Arial"="Liberation Sans"\n\n'
        if [ -n "$desktop" ]; then
            printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]\n"Desktop"="Default"\n\n'
            printf '[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]\n"Default"="%s"\n' "$desktop"
        fi
    } >"$reg"
    timeout 60 "$WINE" regedit /S "Z:${reg//\//\\}"
    # Restarted, so the fonts and the desktop take effect.
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    "$WINESERVER" -p
    # The desktop's process outlives the program that starts it, holding that program's output
    # open: started here, it cannot keep a test's output open (ctest would wait for it).
    if [ -n "$desktop" ]; then
        "$WINE" explorer "/desktop=Default,$desktop" </dev/null >/dev/null 2>&1 &
        for _ in $(seq 300); do
            timeout 5 xdotool search --name 'Wine desktop' >/dev/null 2>&1 && return 0
            sleep 0.1
        done
        echo "wine: the virtual desktop did not show" >&2
        return 1
    fi
}

wine_stop() {
    if [ -n "${WINEPREFIX:-}" ]; then
        "$WINESERVER" -k 2>/dev/null || true
        timeout 20 "$WINESERVER" -w 2>/dev/null || true
    fi
    if [ -n "$wine_xvfb_pid" ]; then
        kill "$wine_xvfb_pid" 2>/dev/null || true
        wait "$wine_xvfb_pid" 2>/dev/null || true
        wine_xvfb_pid=
    fi
}
