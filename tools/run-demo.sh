#!/usr/bin/env bash
# Builds the player, the builder and the demo game of examples/demo, then runs it. Without a
# display the demo runs headless for a few seconds, played by its recorded input, and leaves a
# screenshot in build/demo-screenshot.bmp.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target qxrun qxbuild
./build/qxbuild examples/demo -o build/demo
cd build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null SDL_AUDIODRIVER=dummy QX_NONINTERACTIVE=1
    export QX_MAX_STEPS=${QX_MAX_STEPS:-180} QX_SCREENSHOT=${QX_SCREENSHOT:-demo-screenshot.bmp}
    export QX_REPLAY=${QX_REPLAY:-$(pwd)/../examples/demo/demo-input.txt}
fi
./demo "$@"
echo "demo ended with status $?"
