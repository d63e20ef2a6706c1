#!/usr/bin/env bash
# Builds the Debian package of Quillex from a build folder: the player, the builder, the engine
# library, the launcher of portable games, the manual pages and the docs. Its dependencies are the
# run-time library packages the binaries link (found by dpkg-shlibdeps) and those of the media
# libraries the engine loads on first use.
#
#   tools/make-deb.sh [BUILD_DIR [OUTPUT_DIR]]     (defaults: build, the build folder)
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$src/build}" && pwd)
out=$(mkdir -p "${2:-$build}" && cd "${2:-$build}" && pwd)
[ -f "$build/CMakeCache.txt" ] || { echo "make-deb: $build is not a configured build folder" >&2; exit 2; }
cmake --build "$build" --target qxrun qxbuild qxrun-portable >/dev/null

version="0.1.$(git -C "$src" rev-list --count HEAD 2>/dev/null || echo 0)"
arch=$(dpkg --print-architecture)
work=$(mktemp -d "${TMPDIR:-/tmp}/quillex-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr --strip >/dev/null
# Debian keeps manual pages compressed.
gzip -9n "$stage"/usr/share/man/man1/*.1

# Run-time dependencies of everything that is linked; the engine library itself is in this package.
mkdir -p "$work/debian"
printf 'Source: quillex\n\nPackage: quillex\nArchitecture: any\n' >"$work/debian/control"
mapfile -t elves < <(find "$stage/usr" -type f \( -perm -u+x -o -name '*.so*' \) -exec sh -c \
    'head -c 4 "$1" | grep -q ELF && echo "$1"' _ {} \;)
shlibs=$(cd "$work" && dpkg-shlibdeps -O --ignore-missing-info -l"$stage/usr/lib" "${elves[@]}" 2>/dev/null |
    sed -n 's/^shlibs:Depends=//p')
# The media libraries are opened on first use, so no binary names them: their packages are those of
# the libraries the engine was compiled against.
media=""
for name in libavutil libswresample libswscale libavcodec libavformat; do
    file=$(readlink -f "$(pkg-config --variable=libdir "$name")/$name.so")
    pkg=$(dpkg -S "$file" 2>/dev/null | head -n 1 | cut -d: -f1)
    [ -n "$pkg" ] || { echo "make-deb: no package holds $file" >&2; exit 1; }
    media="$media, $pkg"
done

size=$(du -sk "$stage" | cut -f1)
mkdir -p "$stage/DEBIAN"
cat >"$stage/DEBIAN/control" <<CONTROL
Package: quillex
Version: $version
Architecture: $arch
Maintainer: Quillex developers <quillex@localhost>
Installed-Size: $size
Depends: $shlibs$media
Recommends: libgl1-mesa-dri, timgm6mb-soundfont, fonts-liberation
Section: games
Priority: optional
Homepage: https://localhost/quillex
Description: player and builder for 2D event-driven games
 qxrun plays games made with a 2D game-creation tool: instances of objects
 in rooms, scripted in the tool's own language. qxbuild turns a game project
 (a folder with game.json) into a game file that runs by itself, optionally
 as one portable file that carries everything it needs.
CONTROL
deb="$out/quillex_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "$deb"
