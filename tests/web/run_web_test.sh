#!/usr/bin/env bash
# Plays exported games in headless Chromium against a static server on 127.0.0.1:
#  - the demo, exported with qxbuild --web, runs its recorded input to a fixed step; its canvas then
#    matches the native player's screenshot of the same step (within a rasteriser tolerance);
#  - a page whose game file is missing or damaged stops with the player's own message;
#  - what a game writes (an INI file, a saved game) is there again on the next load of the page.
# Skipped (status 77, saying why) where the web player has not been built or Chromium is missing.
#
#   run_web_test.sh QXBUILD QXRUN SOURCE_DIR
set -u
qxbuild=$(realpath "$1")
qxrun=$(realpath "$2")
src=$(realpath "$3")
here="$src/tests/web"
if ! command -v chromium >/dev/null; then echo "skipped: no chromium (tools/install-deps.sh installs it)"; exit 77; fi
player=${QX_WEB_PLAYER:-${QX_WEB_CACHE:-/var/cache/quillex/web}/player}
if [ ! -f "$player/qxrun.wasm" ]; then echo "skipped: no web player in $player (tools/build-web.sh builds it)"; exit 77; fi
export QX_WEB_PLAYER="$player"
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_web_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
steps=120

# The demo, exported and played natively to the same step.
if ! "$qxbuild" "$src/examples/demo" --web "$work/demo" >"$work/export.txt" 2>&1; then
    echo "FAIL: the demo does not export"; cat "$work/export.txt"; exit 1
fi
for f in index.html qxrun.js qxrun.wasm game.qxg fonts/LiberationSans-Regular.ttf; do
    [ -s "$work/demo/$f" ] || fail "the export has no $f"
done
grep -q "<title>Star Catcher</title>" "$work/demo/index.html" || fail "the page's title is not the game's caption"
cp "$src/examples/demo/demo-input.txt" "$work/demo/"
"$qxbuild" --player "$qxrun" "$src/examples/demo" -o "$work/native" >/dev/null 2>&1 || fail "the demo does not build"
(cd "$work" && env HOME="$work" XDG_DATA_HOME="$work/data" QX_NO_WAIT=1 QX_SEED=1 QX_NONINTERACTIVE=1 \
    QX_REPLAY="$src/examples/demo/demo-input.txt" QX_MAX_STEPS=$steps QX_SCREENSHOT=native.bmp \
    SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LD_LIBRARY_PATH="$(dirname "$qxrun")" \
    timeout 120 ./native >/dev/null 2>&1) ||
    fail "the native run fails"

query="QX_REPLAY=demo-input.txt&QX_SEED=1&QX_MAX_STEPS=$steps&QX_NONINTERACTIVE=1&QX_NO_WAIT=1&QX_SCREENSHOT=web.bmp"
if python3 "$here/browser_run.py" "$work/demo" "$query" "$work/demo.json"; then
    python3 - "$work/demo.json" "$work/web.bmp" <<'PY' || fail "the demo's page run"
import base64, json, sys
r = json.load(open(sys.argv[1]))
if r["status"] != 0:
    print("exit status", r["status"], "\n".join(r["stderr"]))
    sys.exit(1)
if not any("the game starts" in line for line in r["stdout"]) or not any("the game ends with" in line for line in r["stdout"]):
    print("the console lacks the game's start and end lines:", r["stdout"][-5:])
    sys.exit(1)
if not r.get("screenshot"):
    print("no screenshot")
    sys.exit(1)
open(sys.argv[2], "wb").write(base64.b64decode(r["screenshot"]))
print("web demo: run ended after %.2f s of page time, first frame at %.0f ms" % (
    r["totalMs"] / 1000, r["firstFrameMs"]))
PY
    if [ -f "$work/web.bmp" ]; then
        python3 "$src/tests/games/compare_images.py" "$work/native.bmp" "$work/web.bmp" 24 ||
            fail "the page's picture at step $steps differs from the native player's"
    fi
else
    fail "the demo's page did not report"; tail -n 20 "$work/demo.json.browser.txt"
fi

# A page without its game file, and one with a damaged game file.
cp -r "$work/demo" "$work/missing" && rm "$work/missing/game.qxg"
cp -r "$work/demo" "$work/damaged" && head -c 1600100 "$work/demo/game.qxg" >"$work/damaged/game.qxg"
for site in missing damaged; do
    if python3 "$here/browser_run.py" "$work/$site" "QX_NONINTERACTIVE=1" "$work/$site.json" --timeout 60; then
        python3 - "$work/$site.json" "$site" <<'PY' || fail "the page with a $site game file"
import json, sys
r = json.load(open(sys.argv[1]))
expected = {"missing": "Error: Cannot read the file.",
            "damaged": "Failed to load the game data. File seems corrupted."}[sys.argv[2]]
if r["status"] == 0 or expected not in r["stderr"]:
    print("status", r["status"], "messages", r["stderr"])
    sys.exit(1)
PY
    else
        fail "the page with a $site game file did not report"
    fi
done

# Files written in one load are read in the next (IndexedDB behind the player's files).
"$qxbuild" "$here/save_game" --web "$work/save" >/dev/null 2>&1 || fail "the save game does not export"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
for visit in 0 1; do
    python3 "$here/browser_run.py" "$work/save" "QX_NONINTERACTIVE=1" "$work/save$visit.json" \
        --profile "$work/profile" --port "$port" --timeout 60 || { fail "visit $visit did not report"; continue; }
    python3 - "$work/save$visit.json" "$visit" <<'PY' || fail "visit $visit"
import json, sys
r = json.load(open(sys.argv[1]))
want = "runs before 0, saved game 0" if sys.argv[2] == "0" else "runs before 1, saved game 1"
if want not in r["stdout"]:
    print("expected %r, the page printed %s" % (want, r["stdout"]))
    sys.exit(1)
PY
done

[ "$failed" = 0 ] || exit 1
echo "ok   web"
