#!/usr/bin/env bash
# Installs what building, running and testing Quillex needs on Debian.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
    libgtest-dev googletest \
    zlib1g-dev libsdl2-dev libepoxy-dev libgl1-mesa-dri \
    libfreetype-dev libfontconfig-dev fonts-liberation \
    libstb-dev libgif-dev nlohmann-json3-dev \
    libopenal-dev libsndfile1-dev libfluidsynth-dev timgm6mb-soundfont \
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev \
    libcdio-dev libcdio-paranoia-dev libenet-dev libsqlite3-dev libffi-dev \
    libglib2.0-dev dbus-daemon libimgui-dev libpango1.0-dev libcairo2-dev \
    libx11-dev xvfb openbox xdotool x11-utils \
    lua5.4 python3 debootstrap dpkg-dev groff-base neovim \
    emscripten chromium tcl >/dev/null
