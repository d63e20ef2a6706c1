#!/usr/bin/env bash
# In a clean Debian 12 root (minbase plus only the desktop's libraries, see debian_root.sh):
# 1. the portable demo runs headless with nothing of ours installed, its screenshot matching the one
#    taken on this machine;
# 2. the Debian package installs with apt-get in an overlay of the root (its downloads kept in
#    /var/cache/quillex/apt-archives), and its qxbuild and qxrun build and run a one-file game.
# Skips, saying why (exit status 77), where the root cannot be made.
#   run_root_tests.sh BUILD_DIR QXBUILD QXRUN DEMO_DIR
set -u
build=$(cd "$1" && pwd)
qxbuild=$(readlink -f "$2")
qxrun=$(readlink -f "$3")
demo=$(cd "$4" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/debian_root.sh"
. "$here/demo_env.sh"
if ! qx_debian_root; then
    echo "SKIP: no clean Debian root: $QX_ROOT_WHY"
    exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_root_test.XXXXXX")
scratch=$(mktemp -d "$QX_ROOT/tmp/qx_root_test.XXXXXX")
trap 'rm -rf "$work" "$scratch"' EXIT
inside=${scratch#"$QX_ROOT"}
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# 1. The portable demo, here and in the root.
if ! "$qxbuild" --player "$qxrun" "$demo" -o "$scratch/demo" --portable >"$work/build.txt" 2>&1; then
    echo "FAIL: the portable demo does not build"; cat "$work/build.txt"; exit 1
fi
cp "$demo/demo-input.txt" "$scratch/input.txt"
mkdir -p "$work/host" "$scratch/home"
(cd "$work/host" && env -i PATH=/usr/bin:/bin HOME="$work/host" $(qx_demo_env "$demo/demo-input.txt" shot.bmp) \
    timeout 120 "$scratch/demo" >stdout.txt 2>stderr.txt) || fail "the portable demo fails on this machine"
qx_in_root "$QX_ROOT" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$inside/home" \
    $(qx_demo_env "$inside/input.txt" "$inside/shot.bmp") timeout 300 sh -c "cd $inside && ./demo" \
    >"$work/root-stdout.txt" 2>"$work/root-stderr.txt"
status=$?
[ "$status" = 0 ] || fail "the portable demo exits with $status in the clean root"
grep -q "the game ends with" "$work/root-stdout.txt" || fail "the portable demo does not play to its end in the root"
ls "$scratch"/home/.cache/quillex/runtime/*/share/sounds/sf2/*.sf2 >/dev/null 2>&1 ||
    fail "no sound font for the demo's MIDI music in the root"
if ! python3 "$here/../games/compare_images.py" "$work/host/shot.bmp" "$scratch/shot.bmp" >"$work/cmp.txt"; then
    fail "the screenshot in the root differs from this machine's: $(cat "$work/cmp.txt")"
fi
if [ "$failed" != 0 ]; then
    echo "--- standard error in the root"; tail -n 30 "$work/root-stderr.txt"
fi

# 2. The Debian package in an overlay of the root.
if ! deb=$("$here/../../tools/make-deb.sh" "$build" "$work" 2>"$work/deb.txt"); then
    echo "FAIL: tools/make-deb.sh"; cat "$work/deb.txt"; exit 1
fi
archives="$QX_ROOT_CACHE/apt-archives"
mkdir -p "$archives/partial" "$work/upper" "$work/lower-work" "$work/merged"
printf 'show_debug_message("packaged " + string(6 * 7));\n' >"$work/hello.qxs"
unshare -m sh -s "$QX_ROOT" "$work" "$archives" "$(basename "$deb")" >"$work/deb-run.txt" 2>&1 <<'SCRIPT'
root=$1 work=$2 archives=$3 deb=$4
merged=$work/merged
if ! mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/lower-work" "$merged" 2>/dev/null; then
    echo "(no overlay file system here: copying the root)"
    cp -a "$root/." "$merged/" || exit 1
fi
mount -t proc proc "$merged/proc" && mount --rbind /dev "$merged/dev" &&
    mount --bind "$archives" "$merged/var/cache/apt/archives" || exit 1
mkdir -p "$merged/opt/qxtest" && cp "$work/$deb" "$work/hello.qxs" "$merged/opt/qxtest/"
cp /etc/resolv.conf "$merged/etc/resolv.conf"
exec chroot "$merged" sh -c "
    set -e
    apt-get update -qq || echo '(apt-get update failed: the package lists of the root serve)'
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /opt/qxtest/$deb >/dev/null
    cd /opt/qxtest
    qxbuild hello.qxs -o hello
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null QX_NONINTERACTIVE=1 QX_MAX_STEPS=2 \
        HOME=/opt/qxtest ./hello
    man -w qxbuild >/dev/null 2>&1 || test -f /usr/share/man/man1/qxbuild.1.gz"
SCRIPT
status=$?
[ "$status" = 0 ] || fail "the package does not install and work in the root (status $status)"
grep -q "packaged 42" "$work/deb-run.txt" || fail "the packaged qxbuild and qxrun do not run a one-file game"
[ "$failed" = 0 ] || { echo "--- the package in the root"; tail -n 40 "$work/deb-run.txt"; exit 1; }
echo "ok   clean root: portable demo and Debian package"
