#!/usr/bin/env bash
# Checks what a user gets from the install rules: either the tree `cmake --install` writes (mode
# "tree") or the Debian package CPack builds from them, unpacked with dpkg -x so the machine is left
# as it was (mode "deb"). Either way: exactly the expected files, a desktop entry and metainfo that
# validate, icons of the sizes their folders name, a program that answers --version and starts
# without a display, and tintora-cli with its manual page.
#   check_install.sh tree|deb <build dir> <version> <icon sizes...>
# CMAKE and CPACK name the tools of the build (default: from PATH).
set -euo pipefail

mode=$1 build=$2 version=$3
shift 3
icon_sizes=("$@")
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}

work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-$mode.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command with its output in a log, shown only when it fails.
logged() {
    local log=$work/$1
    shift
    local status=0
    "$@" >"$log" 2>&1 || status=$?
    [ "$status" -eq 0 ] || {
        cat "$log"
        fail "$* (exit $status)"
    }
}

case $mode in
tree)
    root=$work/root
    prefix=
    logged install.log "$cmake" --install "$build" --prefix "$root"
    ;;
deb)
    logged cpack.log "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out"
    debs=("$work"/out/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one package, got: ${debs[*]}"
    deb=${debs[0]}
    [ "${deb##*/}" = "tintora_${version}_$(dpkg --print-architecture).deb" ] || fail "package name ${deb##*/}"

    dpkg-deb -I "$deb"
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = tintora ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [ "$(field Maintainer)" = "The Tintora developers <tintora@example.org>" ] ||
        fail "Maintainer: $(field Maintainer)"
    [ -n "$(field Section)" ] || fail "no Section"
    [ -n "$(field Description)" ] || fail "no Description"
    depends=$(field Depends)
    for dep in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins fonts-liberation; do
        grep -Eq "(^|, )$dep( \(|,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
    done

    root=$work/root
    prefix=usr/
    dpkg -x "$deb" "$root"
    ;;
*)
    fail "unknown mode $mode"
    ;;
esac

# Exactly these files, nothing stray (headers, static libraries, test programs).
app_id=org.example.tintora
expected=(
    "${prefix}bin/tintora"
    "${prefix}bin/tintora-cli"
    "${prefix}share/man/man1/tintora-cli.1"
    "${prefix}share/applications/tintora.desktop"
    "${prefix}share/metainfo/$app_id.metainfo.xml"
    "${prefix}share/doc/tintora/copyright"
)
for size in "${icon_sizes[@]}"; do
    expected+=("${prefix}share/icons/hicolor/${size}x${size}/apps/tintora.png")
done
# The Play window's module, in a build that has it (PLAY_MODULE: its path under the prefix).
[ -z "${PLAY_MODULE:-}" ] || expected+=("${prefix}$PLAY_MODULE")
diff -u <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . ! -type d | sed 's|^\./||' | sort) ||
    fail "installed files differ from the expected list (- expected, + installed)"
usr=$root${prefix:+/${prefix%/}}
[ -x "$usr/bin/tintora" ] || fail "bin/tintora is not executable"
[ -x "$usr/bin/tintora-cli" ] || fail "bin/tintora-cli is not executable"
# The program itself never links the game core; only the module does, which it loads on demand.
! ldd "$usr/bin/tintora" | grep -q libmgba || fail "bin/tintora links libmgba"
if [ -n "${PLAY_MODULE:-}" ]; then
    ldd "$usr/$PLAY_MODULE" | grep -q libmgba || fail "$PLAY_MODULE does not link libmgba"
    ! ldd "$usr/$PLAY_MODULE" | grep -q "not found" || fail "$PLAY_MODULE misses a library"
fi

# PNG: width and height are the big-endian 32-bit words at bytes 16 and 20.
for size in "${icon_sizes[@]}"; do
    icon=$usr/share/icons/hicolor/${size}x${size}/apps/tintora.png
    read -r w3 w2 w1 w0 h3 h2 h1 h0 < <(od -An -tu1 -j16 -N8 "$icon")
    w=$(((w3 << 24) | (w2 << 16) | (w1 << 8) | w0)) h=$(((h3 << 24) | (h2 << 16) | (h1 << 8) | h0))
    [ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$icon is not a PNG"
    [ "$w" = "$size" ] && [ "$h" = "$size" ] || fail "$icon is ${w}x$h"
done

desktop=$usr/share/applications/tintora.desktop
metainfo=$usr/share/metainfo/$app_id.metainfo.xml
echo "desktop-file-validate $desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate reported: $out"
grep -qx 'Exec=tintora %f' "$desktop" || fail "Exec line"
grep -qx 'MimeType=application/x-gameboy-rom;application/x-gameboy-color-rom;' "$desktop" || fail "MimeType line"

echo "appstreamcli validate --no-net --strict $metainfo"
appstreamcli validate --no-net --strict --explain "$metainfo" || fail "appstreamcli validate"
# The tree check also follows the launchable to the desktop entry beside it.
echo "appstreamcli validate-tree --no-net --strict $root"
appstreamcli validate-tree --no-net --strict --explain "$root" || fail "appstreamcli validate-tree"
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\"" "$metainfo" ||
    fail "metainfo has no release $version"
grep -q '<url type="homepage">https://tintora.example.org/</url>' "$metainfo" || fail "metainfo homepage"

got=$("$usr/bin/tintora" --version) || fail "tintora --version exited $?"
[ "$got" = "tintora $version" ] || fail "tintora --version printed '$got'"

got=$("$usr/bin/tintora-cli" --version) || fail "tintora-cli --version exited $?"
[ "$got" = "tintora-cli $version" ] || fail "tintora-cli --version printed '$got'"
# The manual page is well-formed troff that names the tool.
man_out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$usr/share/man/man1/tintora-cli.1" 2>&1 >/dev/null) ||
    fail "man -l tintora-cli.1 failed: $man_out"
[ -z "$man_out" ] || fail "man reported: $man_out"
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$usr/share/man/man1/tintora-cli.1" 2>/dev/null | grep -q "tintora-cli - read and write" ||
    fail "tintora-cli.1 has no NAME line"

# A program that starts stays up until the timeout stops it (124); one that fails to start exits
# sooner with its own status.
set +e
QT_QPA_PLATFORM=offscreen timeout 5 "$usr/bin/tintora" >"$work/run.log" 2>&1
status=$?
set -e
[ "$status" -eq 124 ] || {
    cat "$work/run.log"
    fail "tintora exited with $status before the timeout"
}
echo "PASS: $mode: ${#expected[@]} files, validators clean, --version and offscreen start work"
