#!/usr/bin/env bash
# Two copies of one game play together over 127.0.0.1: builds the project of CASE_DIR with a free
# UDP port put in for @PORT@, starts two copies side by side, and expects one of them to print
# host_expected.txt and the other guest_expected.txt (whichever starts first becomes the host).
set -u
qxbuild=$1
qxrun=$2
case_dir=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_net_game.XXXXXX")
trap 'rm -rf "$work"' EXIT
port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$work/project"
for f in "$case_dir"/*; do
    sed "s/@PORT@/$port/g" "$f" >"$work/project/$(basename "$f")"
done
if ! "$qxbuild" --player "$qxrun" "$work/project" -o "$work/game" >"$work/build.txt" 2>&1; then
    echo "FAIL: the project does not build"
    cat "$work/build.txt"
    exit 1
fi
run() {
    mkdir -p "$work/$1"
    (cd "$work/$1" && env QX_SEED=1 QX_NONINTERACTIVE=1 QX_MAX_STEPS=3000 \
        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null temp="$work/$1" \
        LD_LIBRARY_PATH="$(dirname "$qxrun")" timeout 120 "$work/game" >stdout.txt 2>stderr.txt)
    echo $? >"$work/$1/status"
}
run one &
sleep 0.3
run two &
wait
failed=0
for copy in one two; do
    if [ "$(cat "$work/$copy/status")" != 0 ]; then
        echo "FAIL: copy $copy ended with status $(cat "$work/$copy/status")"
        failed=1
    fi
done
if cmp -s "$case_dir/host_expected.txt" "$work/one/stdout.txt"; then
    host=one guest=two
else
    host=two guest=one
fi
diff -u "$case_dir/host_expected.txt" "$work/$host/stdout.txt" || failed=1
diff -u "$case_dir/guest_expected.txt" "$work/$guest/stdout.txt" || failed=1
if [ $failed != 0 ]; then
    for copy in one two; do
        echo "--- standard error of copy $copy:"
        head -c 4000 "$work/$copy/stderr.txt"
    done
    echo "FAIL net game"
    exit 1
fi
echo "ok   two copies played together on port $port"
