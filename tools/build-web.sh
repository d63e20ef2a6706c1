#!/usr/bin/env bash
# Builds the web player: the libraries Emscripten does not ship, from Debian's own source packages,
# then the engine itself, all with Debian's emscripten, into a cache folder outside the clone.
#
#   tools/build-web.sh            libraries (once) and the player
#   tools/build-web.sh --libs     only the libraries
#
# The cache folder is $QX_WEB_CACHE (default /var/cache/quillex/web where it can be written,
# else ~/.cache/quillex/web):
#   src/      the unpacked Debian source packages
#   prefix/   their web builds (include/, lib/), one stamp per library under prefix/stamps/
# The player itself is built in the checkout, in build/web (where qxbuild in build/ finds it), so
# that its paths relative to the sources are the same in every checkout and the compiler cache
# serves a new checkout of the same sources.
# A library is rebuilt when its Debian version or its recipe in this script changes; the player
# build is incremental like any CMake build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd -P)"
# The machine's cache where it can be written (CI, root), else the user's own.
if [ -z "${QX_WEB_CACHE:-}" ]; then
    if mkdir -p /var/cache/quillex/web 2>/dev/null && [ -w /var/cache/quillex/web ]; then
        QX_WEB_CACHE=/var/cache/quillex/web
    else
        QX_WEB_CACHE="${XDG_CACHE_HOME:-$HOME/.cache}/quillex/web"
    fi
fi
cache="$QX_WEB_CACHE"
src="$cache/src"
prefix="$cache/prefix"
jobs=$(nproc)
mkdir -p "$src" "$prefix/include" "$prefix/lib" "$prefix/stamps"

# Debian's emscripten runs its JavaScript tools with the node on the path; its own modules live in
# /usr/share/nodejs, which another node does not search by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian ships Emscripten's system libraries prebuilt in a frozen cache; a variant missing there is
# built once into a writable copy of it beside our libraries.
if [ ! -d "$cache/emcache" ]; then
    cp -a /usr/share/emscripten/cache "$cache/emcache.tmp" && mv "$cache/emcache.tmp" "$cache/emcache"
fi
export EM_CACHE="$cache/emcache" EM_FROZEN_CACHE=0
command -v emcc >/dev/null || { echo "build-web: emcc not found (tools/install-deps.sh installs emscripten)" >&2; exit 1; }
# ccache serves emcc as it serves gcc: the compiler's output depends only on its arguments and input.
launcher=""
if command -v ccache >/dev/null; then launcher=ccache; export CCACHE_COMPILERCHECK=content; fi
cflags="-O2"

# Adds deb-src entries for the suites the machine already uses, once.
ensure_deb_src() {
    if apt-get source --print-uris -qq zlib >/dev/null 2>&1; then return; fi
    local sudo=""
    [ "$(id -u)" = 0 ] || sudo=sudo
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -e 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $sudo tee /etc/apt/sources.list.d/quillex-src.sources >/dev/null
    else
        grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
            $sudo tee /etc/apt/sources.list.d/quillex-src.list >/dev/null
    fi
    $sudo apt-get update -qq
}

# Prints the folder of the unpacked source of Debian source package $1, fetching it if needed. The
# newest version the mirror serves is taken; an older one listed by apt when the newest is missing.
fetch_source() {
    local pkg=$1 version dir
    for version in $(apt-cache showsrc "$pkg" | sed -n 's/^Version: //p' | sort -rV | uniq); do
        if [ -f "$src/.$pkg-$version" ]; then echo "$src/.$pkg-$version"; return; fi
        if (cd "$src" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1) ||
            unpack_without_signature "$pkg" "$version"; then
            echo "$version" > "$src/.$pkg-$version"
            echo "$src/.$pkg-$version"
            return
        fi
    done
    echo "build-web: cannot fetch the Debian source of $pkg" >&2
    return 1
}

# Unpacks source package $1 at version $2 when the mirror serves every file but the upstream
# tarball's detached signature (.asc), which makes apt-get source stop before unpacking. apt has
# checked the files it fetched against the signed source index (it lists only the ones still
# missing); dpkg-source then unpacks without the signature.
unpack_without_signature() {
    local pkg=$1 version=$2 missing
    missing=$(cd "$src" && apt-get source --print-uris -qq "$pkg=$version" | grep "^'" | cut -d' ' -f2) || return 1
    [ -n "$missing" ] && ! grep -qv '\.asc$' <<< "$missing" || return 1
    (cd "$src" && dpkg-source -x --no-check "${pkg}_${version#*:}.dsc" >/dev/null 2>&1)
}

# The unpacked folder of a source package at a version: Debian names it NAME-UPSTREAMVERSION.
source_dir() {
    local name=$1 version=$2 upstream
    upstream=${version#*:}
    upstream=${upstream%-*}
    echo "$src/$name-$upstream"
}

# Runs recipe build_$1 when the library's stamp (version + recipe text) differs from the last build.
build_lib() {
    local pkg=$1 name=$2 stampfile version recipe key
    stampfile=$(fetch_source "$pkg")
    version=$(cat "$stampfile")
    recipe=$(declare -f "build_$name")
    key=$(printf '%s\n%s\n%s' "$version" "$recipe" "$cflags" | sha256sum | cut -c1-16)
    if [ "$(cat "$prefix/stamps/$name" 2>/dev/null)" = "$key" ]; then return; fi
    echo "build-web: building $name $version"
    local start=$SECONDS
    "build_$name" "$(source_dir "$pkg" "$version")"
    echo "$key" > "$prefix/stamps/$name"
    echo "build-web: $name built in $((SECONDS - start)) s"
}

# Compiles C files $3... of folder $2 into static library $1 (extra flags in $EXTRA).
compile_lib() {
    local lib=$1 dir=$2 obj="$cache/obj/$1"
    shift 2
    rm -rf "$obj" && mkdir -p "$obj"
    local f pids=()
    for f in "$@"; do
        $launcher emcc $cflags ${EXTRA:-} -c "$dir/$f" -o "$obj/$(basename "${f%.*}").o" &
        pids+=($!)
        if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
    done
    for f in "${pids[@]}"; do wait "$f"; done
    rm -f "$prefix/lib/lib$lib.a"
    emar rcs "$prefix/lib/lib$lib.a" "$obj"/*.o
}

build_zlib() {
    local d=$1
    EXTRA="-DHAVE_UNISTD_H -DHAVE_STDARG_H" compile_lib z "$d" adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c \
        gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c
    cp "$d/zlib.h" "$d/zconf.h" "$prefix/include/"
}

build_giflib() {
    local d=$1
    EXTRA="" compile_lib gif "$d" dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c \
        openbsd-reallocarray.c quantize.c
    cp "$d/gif_lib.h" "$prefix/include/"
}

build_sqlite() {
    local d=$1 b="$cache/obj/sqlite-gen"
    # The single-file source is generated by the package's own build (with tclsh), natively.
    rm -rf "$b" && mkdir -p "$b"
    (cd "$b" && "$d/configure" --disable-tcl >/dev/null && make -s sqlite3.c >/dev/null)
    EXTRA="-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_OMIT_WAL" \
        compile_lib sqlite3 "$b" sqlite3.c
    cp "$b/sqlite3.h" "$prefix/include/"
}

build_freetype() {
    local d=$1 b="$cache/obj/freetype"
    rm -rf "$b"
    emcmake cmake -S "$d" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DBUILD_SHARED_LIBS=OFF \
        -DFT_REQUIRE_ZLIB=ON -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
        -DFT_DISABLE_BROTLI=ON >/dev/null
    cmake --build "$b" -j "$jobs" >/dev/null
    cmake --install "$b" >/dev/null
}

build_sdl2() {
    local d=$1 b="$cache/obj/sdl2"
    rm -rf "$b"
    emcmake cmake -S "$d" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
        -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF >/dev/null
    cmake --build "$b" -j "$jobs" >/dev/null
    cmake --install "$b" >/dev/null
}

build_imgui() {
    local d=$1
    # The core and the SDL2 and OpenGL ES 3 (WebGL 2) backends, as the desktop library has them.
    EXTRA="-I$d -I$prefix/include/SDL2 -DIMGUI_IMPL_OPENGL_ES3" compile_lib imgui "$d" \
        imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp \
        backends/imgui_impl_sdl.cpp backends/imgui_impl_opengl3.cpp misc/cpp/imgui_stdlib.cpp
    mkdir -p "$prefix/include/imgui/backends"
    cp "$d"/imgui.h "$d"/imconfig.h "$d"/imgui_internal.h "$d"/imstb_*.h "$d"/misc/cpp/imgui_stdlib.h \
        "$prefix/include/imgui/"
    cp "$d"/backends/imgui_impl_sdl.h "$d"/backends/imgui_impl_opengl3.h "$prefix/include/imgui/backends/"
}

# A CMake project of the libraries below, built and installed into the prefix. Dependencies are
# looked for in the prefix only: CMake under it, pkg-config in its own folder, never the machine's.
# Configure checks that run a test program run it in node, without node's own fetch, which this
# Emscripten's output would take to load its WebAssembly from a file path.
cmake_lib() {
    local d=$1 b=$2
    shift 2
    rm -rf "$b"
    PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH="" emcmake cmake -S "$d" -B "$b" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node);--no-experimental-fetch" -DBUILD_TESTING=OFF "$@" >/dev/null
    cmake --build "$b" -j "$jobs" >/dev/null
    cmake --install "$b" >/dev/null
}

# An autotools project: configures $1 in folder $2, builds and installs its subfolders $3 (. for all).
# The host is named as the packages' older config.sub scripts know it.
configure_lib() {
    local d=$1 b=$2 dirs=$3 sub
    shift 3
    rm -rf "$b" && mkdir -p "$b"
    (cd "$b" && CFLAGS="$cflags" emconfigure "$d/configure" --prefix="$prefix" --host=wasm32-unknown-none \
        --disable-shared --enable-static "$@" >/dev/null)
    for sub in $dirs; do
        emmake make -s -C "$b/$sub" -j "$jobs" >/dev/null
        emmake make -s -C "$b/$sub" install >/dev/null
    done
}

# libsndfile and the codecs it reads OGG (Vorbis, Opus), FLAC and MP3 with. libsndfile takes the
# Xiph codecs only all together (Vorbis, FLAC and Opus) and MPEG only with both mpg123 and LAME.
build_ogg() {
    cmake_lib "$1" "$cache/obj/ogg" -DINSTALL_DOCS=OFF
}

build_vorbis() {
    cmake_lib "$1" "$cache/obj/vorbis"
}

build_flac() {
    cmake_lib "$1" "$cache/obj/flac" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
}

build_opus() {
    # Its release tarball lacks a file its CMake build includes; the configure script is whole.
    configure_lib "$1" "$cache/obj/opus" . --disable-doc --disable-extra-programs --disable-intrinsics \
        --disable-stack-protector
}

build_mpg123() {
    # The CMake port; its processor test finds no x86 or ARM in WebAssembly and takes the generic
    # decoder. It calls check_type_size without including it, relying on CMake's own TestBigEndian
    # to, which Emscripten's replacement does not.
    cmake_lib "$1/ports/cmake" "$cache/obj/mpg123" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF \
        -DCMAKE_PROJECT_INCLUDE=/usr/share/emscripten/cmake/Modules/CheckTypeSize.cmake
}

build_lame() {
    # The encoder library only: libsndfile decodes MP3 with mpg123.
    configure_lib "$1" "$cache/obj/lame" "libmp3lame include" --disable-frontend --disable-decoder \
        --disable-gtktest
}

build_sndfile() {
    local b="$cache/obj/sndfile"
    cmake_lib "$1" "$b" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_REGTEST=OFF -DENABLE_CPACK=OFF \
        -DINSTALL_MANPAGES=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DENABLE_PACKAGE_CONFIG=OFF
    # Without a codec found, libsndfile quietly builds without its formats.
    grep -q '^#define HAVE_EXTERNAL_XIPH_LIBS 1' "$b/src/config.h" && grep -q '^#define HAVE_MPEG 1' "$b/src/config.h" || {
        echo "build-web: libsndfile did not find its codecs" >&2
        return 1
    }
}

# OpenAL's headers with its extensions (constants and function types) from Debian's OpenAL package,
# for Emscripten's OpenAL: it implements the standard calls and no extension, which the engine finds
# out at run time.
mkdir -p "$prefix/include/AL"
cp -p /usr/include/AL/al.h /usr/include/AL/alc.h /usr/include/AL/alext.h /usr/include/AL/efx.h "$prefix/include/AL/"

ensure_deb_src
build_lib zlib zlib
build_lib giflib giflib
build_lib sqlite3 sqlite
build_lib freetype freetype
build_lib libsdl2 sdl2
build_lib imgui imgui
build_lib libogg ogg
build_lib libvorbis vorbis
build_lib flac flac
build_lib opus opus
build_lib mpg123 mpg123
build_lib lame lame
build_lib libsndfile sndfile
[ "${1:-}" = --libs ] && exit 0

# The player: the engine's CMake build for Emscripten, beside the libraries' includes. The
# compiler cache sees paths relative to the checkout.
player="$here/build/web"
if [ -f "$player/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$player/CMakeCache.txt"; then
    rm -rf "$player"
fi
export CCACHE_BASEDIR="$here"
emcmake cmake -S "$here" -B "$player" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQX_WEB_PREFIX="$prefix" \
    -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" >/dev/null
cmake --build "$player" -j "$jobs"
echo "build-web: player in $player"
