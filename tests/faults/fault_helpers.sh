# What rom_faults.sh and file_faults.sh share: counters and verdicts, a work folder removed at
# exit (with any tmpfs mounted in it), strace and an unprivileged user where they can be had,
# and the check of a refused command.
#   source fault_helpers.sh PATH/TO/DRIVER    sets driver to a copy that any user may run

failures=0
passes=0
skips=0
pass() { passes=$((passes + 1)) && echo "PASS: $*"; }
fail() { failures=$((failures + 1)) && echo "FAIL: $*"; }
skip() { skips=$((skips + 1)) && echo "SKIP: $*"; }

is_root=false
[ "$(id -u)" -eq 0 ] && is_root=true

work=$(mktemp -d "${TMPDIR:-/tmp}/tintora-faults-XXXXXX")
chmod 0755 "$work"
mounts=()
cleanup() {
    local m
    for m in "${mounts[@]}"; do umount -l "$m" 2>/dev/null; done
    chmod -R u+rwX "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# A copy that the unprivileged user may run, wherever the build folder is.
mkdir "$work/bin"
cp "$1" "$work/bin/"
driver=$work/bin/$(basename "$1")
chmod 0755 "$work/bin" "$driver"

random_file() { head -c "$2" /dev/urandom >"$1"; }
listing() { ls -A "$1" 2>&1 | tr '\n' ' ' | sed 's/ $//'; }

# run CMD...: sets out (standard output and error) and rc; a hang ends as rc 124.
run() {
    out=$(timeout 30 "$@" 2>&1)
    rc=$?
}

# refused LABEL MESSAGE FOLDER NAMES FILE COPY CMD...: the command fails with MESSAGE, FOLDER
# holds exactly NAMES afterwards, and FILE still equals COPY ("absent": FILE must not exist;
# "": FILE is not compared).
refused() {
    local label=$1 message=$2 folder=$3 names=$4 file=$5 copy=$6
    shift 6
    run "$@"
    local problems=""
    [ "$rc" -eq 1 ] || problems+=" exit status $rc"
    [ "$out" = "$message" ] || problems+=" message '$out'"
    if [ "$copy" = absent ]; then
        [ ! -e "$file" ] || problems+=" $file was created"
    elif [ -n "$copy" ]; then
        cmp -s "$file" "$copy" || problems+=" $file changed"
    fi
    [ "$(listing "$folder")" = "$names" ] || problems+=" folder holds '$(listing "$folder")'"
    if [ -z "$problems" ]; then pass "$label: \"$message\", old file intact, no stray file"; else fail "$label:$problems"; fi
}

have_strace=false
if command -v strace >/dev/null && strace -qq -o /dev/null true 2>/dev/null; then
    have_strace=true
fi
# LeakSanitizer cannot work under ptrace; a sanitizer build otherwise fails every traced run.
traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -qq -o /dev/null)

# Permissions are tried as an unprivileged user, since root ignores mode bits.
unprivileged=()
can_drop=true
if $is_root; then
    unprivileged=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    "${unprivileged[@]}" true 2>/dev/null || can_drop=false
fi
