#!/usr/bin/env bash
# Builds Quillex twice (plain, and with the address and undefined-behaviour sanitizers) and the web
# player, runs the whole suite on both builds (the browser test on the plain one), then runs the fuzz
# targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy QX_NONINTERACTIVE=1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# The web player, built in build/web (its libraries from Debian's sources are built once into
# /var/cache/quillex/web), which the browser test of the plain suite plays.
tools/build-web.sh
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# The leak checker is told not to follow the loader's calls for dynamic thread-local blocks: with this
# glibc its record of them can hold garbage (depending on the stack's layout) and its tracer then
# crashes at exit; the blocks are still reached through the threads' own static TLS.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --no-tests=error -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_FUZZ=ON -DQX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
seconds=${QX_FUZZ_SECONDS:-60}
for target in build-fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    # Absolute paths: a target may work in a folder of its own.
    corpus="$PWD/tests/fuzz/corpus/$(basename "$target")"
    mkdir -p "build-fuzz/corpus-$(basename "$target")"
    echo "fuzzing $(basename "$target") for ${seconds}s"
    "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
        "$PWD/build-fuzz/corpus-$(basename "$target")" $( [ -d "$corpus" ] && echo "$corpus" ) 2>&1 | tail -n 3
done
echo "all tests passed"
