#!/usr/bin/env bash
# The install target into a scratch prefix: the commands, the engine library, the launcher of portable
# games, the manual pages and the docs land where they belong, and the installed builder finds the
# installed player and launcher by itself (no --player) to make a game that the installed player runs.
#   run_install_test.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_install_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1; then
    echo "FAIL: cmake --install"; cat "$work/install.txt"; exit 1
fi
failed=0
fail() { echo "FAIL: $*"; failed=1; }
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for f in bin/qxrun bin/qxbuild bin/qxls "${libdir:-lib}/libquillex.so" libexec/quillex/qxrun-portable \
    share/man/man1/qxrun.1 share/man/man1/qxbuild.1 share/man/man1/qxls.1 share/doc/quillex/README.md \
    share/doc/quillex/portable.md share/doc/quillex/project-format.md; do
    [ -e "$prefix/$f" ] || fail "$f is not installed"
done
# Every manual page is well-formed roff.
if command -v groff >/dev/null; then
    for page in "$prefix"/share/man/man1/*.1; do
        [ -z "$(groff -man -Tutf8 -ww -z "$page" 2>&1)" ] || fail "$(basename "$page") has roff warnings"
    done
fi
# The installed tools, away from the build folder: a one-file game built without --player.
printf 'show_debug_message("installed " + string(2 + 3));\n' >"$work/hello.qxs"
if ! (cd "$work" && "$prefix/bin/qxbuild" hello.qxs -o hello >build.txt 2>&1); then
    fail "the installed qxbuild cannot build"; cat "$work/build.txt"
fi
out=$(cd "$work" && env -u LD_LIBRARY_PATH SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null \
    QX_NONINTERACTIVE=1 QX_MAX_STEPS=2 HOME="$work" XDG_DATA_HOME="$work/data" \
    timeout 60 "$prefix/bin/qxrun" hello 2>&1)
echo "$out" | grep -q "installed 5" || fail "the installed qxrun does not run the game: $out"
# The installed programs search no library in the build folder.
for f in bin/qxrun bin/qxbuild "${libdir:-lib}/libquillex.so"; do
    if readelf -d "$prefix/$f" | grep -E "RPATH|RUNPATH" | grep -q "$build"; then
        fail "$f searches libraries in the build folder"
    fi
done
[ "$failed" = 0 ] || exit 1
echo "ok   install"
