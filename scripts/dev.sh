#!/usr/bin/env bash
# Sets up a Debian machine for Tintora, builds it, then starts it or runs every test.
#   scripts/dev.sh run    install what is missing, build, start the program
#   scripts/dev.sh test   install what is missing, build, run the whole test suite, then the
#                         core's suite cross-built for Windows under wine (build-win), then the
#                         window program's tests built for Windows under wine (build-winqt),
#                         then the whole suite with sanitizers (build-asan), then each fuzz
#                         target briefly (build-fuzz)
#   scripts/dev.sh windows  install what is missing, make Qt for Windows once (kept in
#                         ~/.cache/tintora), build the program for Windows (build-winqt) and
#                         pack the folder a Windows user unzips; prints the zip's path last
#   scripts/dev.sh bench  install what is missing, build, print the benchmark tables (about 3
#                         minutes; options after "bench" go to tintora_bench, see --help), then
#                         the patch encoders against their former one, then the Play window
#                         against the bare core (about 1 minute), then the table of
#                         tintora-cli against cp
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build="$root/build"

install_missing() {
    local wanted missing=()
    mapfile -t wanted < <(grep -Ev '^\s*(#|$)' "$here/debian-packages.txt")
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

configure_and_build() {
    local dir=$1
    shift
    cmake -S "$root" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" --parallel
}

run_tests() {
    configure_and_build "$build"
    ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 300
}

# The core, its tests and tintora-cli cross-built for Windows with MinGW-w64, run under wine64:
# a private prefix in the build folder, no display (nothing may open a window), no offer to
# install Mono or Gecko, no menu entries written into the home folder, and every wine process
# ended afterwards. (The 64-bit prefix misses the 32-bit rundll32 while it is made; that line is
# harmless.)
run_windows_tests() {
    local dir="$root/build-win"
    local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
    configure_and_build "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake"
    (
        unset DISPLAY WAYLAND_DISPLAY
        export WINEPREFIX="$dir/wine-prefix" WINEDEBUG=-all
        export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
        trap '"$wineserver" -k 2>/dev/null || true' EXIT
        # Made first, so no test waits behind it.
        timeout 300 "$wine" wineboot --init
        local status=0
        ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 120 || status=$?
        windows_skips "$dir/Testing/Temporary/LastTest.log"
        return $status
    )
}

# What the Windows run leaves out, and each skipped case with the reason it printed.
windows_skips() {
    echo "Not built for Windows: tests/core/test_rom_image.cpp (POSIX set-ups throughout: another"
    echo "  user through fork and setresuid, tmpfs, FIFOs, devices, file size limits) and"
    echo "  rom_faults and file_faults (strace, as root; core_tests_write_faults runs wine under"
    echo "  strace instead); the Play window's module (play/) and tests/play (no mGBA library for"
    echo "  the target; see docs/windows.md)."
    echo "Skipped under wine:"
    awk '/: Skipped$/ { reason = ""; collecting = 1; next }
         collecting && /^\[  SKIPPED \]/ { sub(/^\[  SKIPPED \] /, ""); sub(/ \([0-9]+ ms\)$/, "");
                                             print "  " $0 ": " reason; collecting = 0; next }
         collecting { reason = reason (reason == "" ? "" : " ") $0 }' "$1" | sort -u
}

# The window program and tintora-cli for Windows, built against Qt cross-built from Debian's own
# source (scripts/windows-qt.sh, made once and cached), installed and packed as a zip. Only the
# zip's path goes to standard output, as its last line.
build_windows_package() {
    local dir="$root/build-winqt" qt version linux=
    qt=$(nice bash "$here/windows-qt.sh")
    # The Linux build's program, when there is one, for tests/windows to compare the layout with.
    [ -x "$build/ui/tintora" ] && linux="$build/ui/tintora"
    echo "The game core window (play/) is left out of the Windows build: mGBA's library is not" >&2
    echo "  cross-built for Windows (TINTORA_BUILD_PLAY=OFF)." >&2
    configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DTINTORA_SHARED_RUNTIME=ON -DTINTORA_BUILD_UI=ON -DTINTORA_BUILD_PLAY=OFF \
        -DTINTORA_LINUX_PROGRAM="$linux" >&2
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
    rm -f "$dir"/package/tintora-*-windows-x64.zip
    (cd "$dir" && cpack -B "$dir/package" >&2)
    [ -f "$dir/package/tintora-$version-windows-x64.zip" ]
    echo "$dir/package/tintora-$version-windows-x64.zip"
}

# The window program's tests (tests/ui) built for Windows, then the packed folder (tests/windows),
# under wine64: the windows platform inside a wine virtual desktop on a private Xvfb, a private
# prefix in the build folder, one test at a time (they share the desktop and its focus), each
# time-limited, the whole stage too.
run_windows_ui_tests() {
    local dir="$root/build-winqt"
    build_windows_package >/dev/null
    (
        # shellcheck source=wine-env.sh
        . "$here/wine-env.sh"
        trap wine_stop EXIT
        local status=0
        rm -rf "$dir/wine-prefix" "$dir/wine-work"
        mkdir -p "$dir/wine-work"
        wine_display "$dir/wine-work"
        wine_prefix "$dir/wine-prefix" 1024x768
        timeout 1500 ctest --test-dir "$dir" --output-on-failure --timeout 300 -L 'ui|windows' ||
            status=$?
        windows_ui_skips "$dir/Testing/Temporary/LastTest.log"
        return $status
    )
}

# What the Windows window stage leaves out, and each skipped case with the reason it printed.
windows_ui_skips() {
    echo "Not built for Windows: the game core window (play/; mGBA's library is not cross-built),"
    echo "  tests/install and tests/e2e (the Linux install tree, the Debian package, the Linux"
    echo "  program on X11; tests/windows checks the Windows folder and zip instead)."
    echo "Skipped under wine:"
    tr -d '\r' <"$1" | sed -n 's/^SKIP   : \([^ ]*\) \(.*\)$/  \1: \2/p' | sort -u
}

# The same suite once more with AddressSanitizer and UndefinedBehaviorSanitizer (leaks included).
run_sanitized_tests() {
    local dir="$root/build-asan"
    configure_and_build "$dir" -DTINTORA_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
        ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)" --timeout 600
}

# Each libFuzzer target for a short bounded run; fuzz/run.sh SECONDS runs longer.
run_fuzzers() {
    bash "$root/fuzz/run.sh" 30 "$root/build-fuzz"
}

case "${1:-}" in
run)
    install_missing
    configure_and_build "$build"
    exec "$build/ui/tintora"
    ;;
test)
    install_missing
    run_tests
    run_windows_tests
    run_windows_ui_tests
    run_sanitized_tests
    run_fuzzers
    ;;
windows)
    install_missing >&2
    build_windows_package
    ;;
bench)
    # Only the table goes to standard output.
    install_missing >&2
    configure_and_build "$build" >&2
    shift
    "$build/bench/tintora_bench" "$@"
    echo
    # The patch encoders on the patch tests' pairs, beside the encoder they replaced.
    "$build/bench/patch_bench"
    echo
    # The Play window against mGBA's bare core, when the build has it.
    if [ -x "$build/bench/play_bench" ]; then
        "$build/bench/play_bench"
        echo
    fi
    # tintora-cli's commands beside cp, in the build folder (on the disk, not in memory).
    cd "$build" && exec "$build/bench/cli_bench"
    ;;
*)
    echo "usage: $0 run|test|windows|bench" >&2
    exit 2
    ;;
esac
