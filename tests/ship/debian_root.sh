# Sourced by the shipping tests: a clean Debian 12 root (debootstrap minbase) plus only the libraries a
# desktop always has (docs/portable.md), made once and kept under /var/cache/quillex.
#
#   qx_debian_root        sets QX_ROOT to the ready root, or returns 1 with the reason in QX_ROOT_WHY
#   qx_in_root ROOT CMD   runs CMD in ROOT with /proc and /dev mounted in a mount namespace of its own

QX_ROOT_CACHE=${QX_ROOT_CACHE:-/var/cache/quillex}
# The desktop's part: OpenGL/EGL with Mesa's driver, the X11 and Wayland clients, the sound clients.
QX_DESKTOP_PACKAGES="libgl1 libegl1 libgl1-mesa-dri libgbm1 libdrm2 libx11-6 libx11-xcb1 libxcb1 libxext6
    libxcb-render0 libxcb-shm0 libxrender1 libxcursor1 libxfixes3 libxi6 libxrandr2 libxss1 libxinerama1 libxxf86vm1 libxkbcommon0
    libwayland-client0 libwayland-cursor0 libwayland-egl1 libdecor-0-0 libasound2 libpulse0"

qx_apt_mirror() {
    local uri
    uri=$(grep -hoE '^(URIs:|deb) +https?://[^ ]+' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list \
        2>/dev/null | grep -v security | head -n 1 | awk '{print $2}')
    echo "${uri:-http://deb.debian.org/debian}"
}

qx_in_root() {
    local root=$1
    shift
    unshare -m sh -c 'mount -t proc proc "$0/proc" && mount --rbind /dev "$0/dev" && exec chroot "$0" "$@"' \
        "$root" "$@"
}

qx_debian_root() {
    QX_ROOT="$QX_ROOT_CACHE/bookworm-desktop"
    local packages
    packages=$(echo $QX_DESKTOP_PACKAGES)
    # The root is made once; a changed package list is installed into it on the next use.
    local stamp
    stamp="$QX_ROOT/.quillex-desktop-$(echo "$packages" | cksum | cut -d' ' -f1)"
    [ -f "$stamp" ] && return 0
    if [ "$(id -u)" != 0 ]; then QX_ROOT_WHY="making a Debian root needs root rights"; return 1; fi
    for tool in debootstrap unshare chroot flock; do
        command -v "$tool" >/dev/null || { QX_ROOT_WHY="$tool is not installed"; return 1; }
    done
    if ! unshare -m true 2>/dev/null; then QX_ROOT_WHY="cannot make a mount namespace here"; return 1; fi
    mkdir -p "$QX_ROOT_CACHE" || { QX_ROOT_WHY="cannot write $QX_ROOT_CACHE"; return 1; }
    exec 9>"$QX_ROOT_CACHE/.root.lock"
    flock 9
    local log="$QX_ROOT_CACHE/debootstrap.log"
    if [ ! -f "$QX_ROOT/.quillex-base" ]; then
        local new="$QX_ROOT.new" mirror
        mirror=$(qx_apt_mirror)
        rm -rf "$new" "$QX_ROOT"
        echo "making the clean Debian 12 root in $QX_ROOT (once; from $mirror)"
        if ! debootstrap --variant=minbase bookworm "$new" "$mirror" >"$log" 2>&1; then
            QX_ROOT_WHY="debootstrap failed (no network?): see $log"
            rm -rf "$new"; flock -u 9; return 1
        fi
        touch "$new/.quillex-base" && mv "$new" "$QX_ROOT"
    fi
    if [ ! -f "$stamp" ]; then
        cp /etc/resolv.conf "$QX_ROOT/etc/resolv.conf" 2>/dev/null
        if ! qx_in_root "$QX_ROOT" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
                --no-install-recommends $packages" >>"$log" 2>&1; then
            QX_ROOT_WHY="installing the desktop libraries failed (no network?): see $log"
            flock -u 9; return 1
        fi
        rm -f "$QX_ROOT"/.quillex-desktop-* && touch "$stamp"
    fi
    flock -u 9
}
