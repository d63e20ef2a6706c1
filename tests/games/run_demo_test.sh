#!/usr/bin/env bash
# Builds the demo game of examples/demo and plays it headless to its end with a fixed seed and its
# recorded input (the ship steered by keys, mouse and gamepad): it must end normally, report its
# start and end, and leave a screenshot that shows a drawn room (many colours, not an empty window).
set -u
qxbuild=$1
qxrun=$2
demo=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_demo_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! "$qxbuild" --player "$qxrun" "$demo" -o "$work/demo" >"$work/build.txt" 2>&1; then
    echo "FAIL: the demo does not build"; cat "$work/build.txt"; exit 1
fi
input="$(cd "$demo" && pwd)/demo-input.txt"
(cd "$work" && env HOME="$work" XDG_DATA_HOME="$work/data" QX_NO_WAIT=1 QX_SEED=1 QX_REPLAY="$input" QX_NONINTERACTIVE=1 QX_MAX_STEPS=600 QX_SCREENSHOT=shot.bmp \
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null temp="$work" \
    LD_LIBRARY_PATH="$(dirname "$qxrun")" timeout 120 ./demo >stdout.txt 2>stderr.txt)
status=$?
failed=0
[ "$status" = 0 ] || { echo "FAIL: exit status $status"; failed=1; }
grep -q "the game starts" "$work/stdout.txt" || { echo "FAIL: no start line"; failed=1; }
grep -q "the game ends with" "$work/stdout.txt" || { echo "FAIL: no end line"; failed=1; }
if ! python3 - "$work/shot.bmp" "$(dirname "$0")" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
from compare_images import read_bmp
w, h, rows = read_bmp(sys.argv[1])
colours = {p for row in rows for p in row}
if (w, h) != (320, 240) or len(colours) < 16:
    print("FAIL: screenshot %d x %d with %d colours" % (w, h, len(colours)))
    sys.exit(1)
PY
then failed=1; fi
if [ "$failed" != 0 ]; then
    echo "--- standard output"; cat "$work/stdout.txt"; echo "--- standard error"; cat "$work/stderr.txt"
    exit 1
fi
echo "ok   demo"
