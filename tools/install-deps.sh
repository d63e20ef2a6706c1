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
    lua5.4 python3 >/dev/null
