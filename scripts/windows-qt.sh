#!/usr/bin/env bash
# Makes Qt for 64-bit Windows once, from Debian's own qt6-base source package, cross-built with
# MinGW-w64 and the project's cmake/mingw-w64.cmake, and prints the folder it is installed in:
#   ~/.cache/tintora/qt-VERSION-mingw-KEY, KEY being a digest of the configure line below, so a
#   changed line builds a new one and an unchanged one is reused.
# The source comes only through apt (apt-get source checks it against the archive's signed
# index); the deb-src lines are made from the archives this machine already uses, in a private
# apt state folder, so the machine's own apt set-up is left as it is. Progress goes to standard
# error; only the folder goes to standard output.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tintora"
jobs=${TINTORA_QT_JOBS:-8}

# The host tools (moc, rcc, uic) are Debian's; the cross-built Qt must be the same release.
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev)
upstream=${version%%+*}
upstream=${upstream%%-*}

# Only what Tintora uses: Core, Gui, Widgets, Test, the windows platform plugin (and offscreen),
# with the bundled PNG, FreeType, HarfBuzz, zlib and PCRE2.
# - Debian's repack drops src/3rdparty/wintab: no tablet events.
# - FEATURE_opengl=OFF alone leaves dynamic GL on: INPUT_opengl=no.
# - Without Direct2D, DirectWrite 3 must go too or qwindows.dll does not link.
# - The offscreen plugin needs FreeType.
configure=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
    -DFEATURE_concurrent=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF
    -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
    -DFEATURE_opengl=OFF -DINPUT_opengl=no
    -DFEATURE_icu=OFF -DFEATURE_jpeg=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_png=ON -DFEATURE_system_png=OFF
    -DFEATURE_freetype=ON -DFEATURE_system_freetype=OFF
    -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
)
key=$( (echo "$version"; printf '%s\n' "${configure[@]}"; cat "$root/cmake/mingw-w64.cmake") |
    sha256sum | cut -c1-12)
prefix="$cache/qt-$upstream-mingw-$key"

if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work="$cache/qt-$upstream-mingw-$key.work"
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")

# deb-src entries for this release's suites (CODENAME, CODENAME-updates, CODENAME-security),
# from both formats: deb822 .sources files and one-line .list files (debootstrap writes
# /etc/apt/sources.list in the one-line format).
{
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] || continue
        awk -v codename="$codename" '
            function flush() {
                if (stanza != "" && types ~ /(^|[ \t])deb([ \t]|$)/ && suites ~ ("(^|[ \t])" codename) && enabled != "no")
                    printf "%s\n", stanza
                stanza = ""; types = ""; suites = ""; enabled = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^#/ { next }
            /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types); stanza = stanza "Types: deb-src\n"; next }
            /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
            /^Enabled:/ { enabled = tolower($2) }
            { stanza = stanza $0 "\n" }
            END { flush() }' "$f"
    done
} >"$work/apt/src.sources"
{
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -e "$f" ] || continue
        # deb [options] URI SUITE COMPONENTS...
        awk -v codename="$codename" '
            $1 == "deb" {
                n = 2
                if ($2 ~ /^\[/) { while ($n !~ /\]$/) n++; n++ }
                if ($(n + 1) ~ ("^" codename)) { $1 = "deb-src"; print }
            }' "$f"
    done
} >"$work/apt/src.list"
if [ ! -s "$work/apt/src.sources" ] && [ ! -s "$work/apt/src.list" ]; then
    echo "No apt archive for $codename found in /etc/apt to fetch qt6-base's source from." >&2
    exit 1
fi
mkdir -p "$work/apt/sources.list.d"
[ -s "$work/apt/src.sources" ] && mv "$work/apt/src.sources" "$work/apt/sources.list.d/src.sources"
[ -s "$work/apt/src.list" ] && mv "$work/apt/src.list" "$work/apt/sources.list.d/src.list"

apt_private=(
    -o Dir::Etc::SourceList=/dev/null
    -o Dir::Etc::SourceParts="$work/apt/sources.list.d"
    -o Dir::State::Lists="$work/apt/lists"
    -o Dir::Cache="$work/apt/cache"
    -o Debug::NoLocking=1
    -o APT::Sandbox::User="$(id -un)"
)
echo "Fetching qt6-base $version source through apt ($(cat "$work"/apt/sources.list.d/* | grep -c '^Types\|^deb-src') entries)" >&2
apt-get "${apt_private[@]}" -q update >&2
(cd "$work/src" && apt-get "${apt_private[@]}" -q source "qt6-base=$version" >&2)
srcdir=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)
[ -n "$srcdir" ] || { echo "apt-get source gave no qt6-base folder" >&2; exit 1; }

echo "Configuring Qt $upstream for x86_64-w64-mingw32 in $work/build" >&2
start=$(date +%s)
cmake -S "$srcdir" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${configure[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; exit 1; }
configured=$(date +%s)
nice cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; exit 1; }
built=$(date +%s)
rm -rf "$prefix"
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log" >&2; exit 1; }
printf 'qt6-base %s\n' "$version" >"$prefix/.complete"
printf '%s\n' "${configure[@]}" >>"$prefix/.complete"
echo "Qt for Windows: configure $((configured - start)) s, build $((built - configured)) s at -j$jobs" >&2
rm -rf "$work"
echo "$prefix"
