#!/usr/bin/env bash
# Plays exported games in headless Chromium against a static server on 127.0.0.1:
#  - the demo and the action-only example, exported with qxbuild --web, run recorded input to a fixed
#    step; the console then holds the native run's lines and the canvas matches the native player's
#    screenshot of the same step (within a rasteriser tolerance);
#  - the demo's sounds reach Web Audio's output (not silent), and so does a tone stored as OGG
#    Vorbis, OGG Opus, FLAC and MP3 (made by make_sound_game.py);
#  - a page whose game file is missing or damaged stops with the player's own message;
#  - what a game writes (an INI file, a saved game) is there again on the next load of the page;
#  - a game played with a click and keys sent through the browser shows its modal windows over its
#    frame, gets their answers and its own keys after them (play_dialogs.py);
#  - a gamepad given to the page through the browser's gamepad API is read by the joystick functions
#    and raises the joystick events (play_gamepad.py).
# Skipped (status 77, saying why) where the web player has not been built or Chromium is missing.
#
#   run_web_test.sh QXBUILD QXRUN SOURCE_DIR
set -u
qxbuild=$(realpath "$1")
qxrun=$(realpath "$2")
src=$(realpath "$3")
here="$src/tests/web"
if ! command -v chromium >/dev/null; then echo "skipped: no chromium (tools/install-deps.sh installs it)"; exit 77; fi
player=${QX_WEB_PLAYER:-$src/build/web}
if [ ! -f "$player/qxrun.wasm" ]; then echo "skipped: no web player in $player (tools/build-web.sh builds it)"; exit 77; fi
export QX_WEB_PLAYER="$player"
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_web_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
steps=120

# An example exported and played natively to the same step with the same recorded input: the
# page's last frame is the native player's.
compare_page() {
    local name=$1 project=$2 input=$3 caption=$4 sound=${5:-}
    if ! "$qxbuild" "$project" --web "$work/$name" >"$work/$name-export.txt" 2>&1; then
        fail "$name does not export"; cat "$work/$name-export.txt"; return
    fi
    local f
    for f in index.html qxrun.js qxrun.wasm game.qxg fonts/LiberationSans-Regular.ttf; do
        [ -s "$work/$name/$f" ] || fail "the export of $name has no $f"
    done
    grep -q "<title>$caption</title>" "$work/$name/index.html" || fail "the page's title is not $name's caption"
    cp "$input" "$work/$name/input.txt"
    "$qxbuild" --player "$qxrun" "$project" -o "$work/$name-native" >/dev/null 2>&1 || fail "$name does not build"
    (cd "$work" && env HOME="$work" XDG_DATA_HOME="$work/data" QX_NO_WAIT=1 QX_SEED=1 QX_NONINTERACTIVE=1 \
        QX_REPLAY="$input" QX_MAX_STEPS=$steps QX_SCREENSHOT="$name-native.bmp" \
        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LD_LIBRARY_PATH="$(dirname "$qxrun")" \
        timeout 120 "./$name-native" >"$work/$name-native.txt" 2>"$work/$name-native-err.txt") ||
        fail "the native run of $name fails"
    local query="QX_REPLAY=input.txt&QX_SEED=1&QX_MAX_STEPS=$steps&QX_NONINTERACTIVE=1&QX_NO_WAIT=1&QX_SCREENSHOT=shot.bmp"
    if ! python3 "$here/browser_run.py" "$work/$name" "$query" "$work/$name.json"; then
        fail "the page of $name did not report"; tail -n 20 "$work/$name.json.browser.txt"; return
    fi
    local report=("$work/$name.json" "$work/$name-web.bmp" "$work/$name-native.txt" "$work/$name-native-err.txt" "$sound")
    python3 - "${report[@]}" <<'PY' || fail "the page run of $name"
import base64, json, sys
r = json.load(open(sys.argv[1]))
if r["status"] != 0:
    print("exit status", r["status"], "\n".join(r["stderr"]))
    sys.exit(1)
# The game's console lines are the native run's standard output and error.
for stream, path in (("stdout", sys.argv[3]), ("stderr", sys.argv[4])):
    native = [line for line in open(path).read().splitlines() if line]
    page = [line for line in r[stream] if line]
    if page != native:
        print("%s differs from the native run's:\n%s\n---\n%s" % (stream, "\n".join(page[-5:]), "\n".join(native[-5:])))
        sys.exit(1)
if not r.get("screenshot"):
    print("no screenshot")
    sys.exit(1)
# A game that plays its sounds within the run is heard: Web Audio's output is not silent.
if sys.argv[5] == "heard" and not r.get("audioPeak", 0) > 0.01:
    print("the sound output stayed silent (peak %s)" % r.get("audioPeak"))
    sys.exit(1)
open(sys.argv[2], "wb").write(base64.b64decode(r["screenshot"]))
print("web %s: run ended after %.2f s of page time, first frame at %.0f ms" % (
    sys.argv[1].split("/")[-1][:-5], r["totalMs"] / 1000, r["firstFrameMs"]))
PY
    if [ -f "$work/$name-web.bmp" ]; then
        python3 "$src/tests/games/compare_images.py" "$work/$name-native.bmp" "$work/$name-web.bmp" 24 ||
            fail "the page's picture of $name at step $steps differs from the native player's"
    fi
}
compare_page demo "$src/examples/demo" "$src/examples/demo/demo-input.txt" "Star Catcher" heard
compare_page catch "$src/examples/catch" "$src/tests/games/example_catch/input" \
    "$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["rooms"][0].get("caption", ""))' "$src/examples/catch/game.json")"

# A sound stored in each compressed format libsndfile reads is decoded in the page and heard.
for format in ogg opus flac mp3; do
    python3 "$here/make_sound_game.py" "$format" "$work/tone-$format" >/dev/null || { fail "no $format fixture"; continue; }
    "$qxbuild" "$work/tone-$format" --web "$work/tone-$format-web" >/dev/null 2>&1 || { fail "the $format game does not export"; continue; }
    python3 "$here/browser_run.py" "$work/tone-$format-web" "QX_NONINTERACTIVE=1&QX_NO_WAIT=1&QX_MAX_STEPS=60" \
        "$work/tone-$format.json" --timeout 60 || { fail "the $format page did not report"; continue; }
    python3 - "$work/tone-$format.json" <<'PY' || fail "the $format sound in the page"
import json, sys
r = json.load(open(sys.argv[1]))
if r["status"] != 0 or not r.get("audioPeak", 0) > 0.1:
    print("status %s, sound output peak %s" % (r["status"], r.get("audioPeak")), r["stderr"][-3:])
    sys.exit(1)
PY
done

# A page without its game file, and one with a damaged game file.
[ -d "$work/demo" ] || exit 1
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

# Played by hand through the browser's input: its question, game information and message box are
# drawn over the game's frame while the page runs on, and answered with a click and keys.
if "$qxbuild" "$here/dialogs" --web "$work/dialogs" >"$work/dialogs-export.txt" 2>&1; then
    python3 "$here/play_dialogs.py" "$work/dialogs" "$work/dialogs.json" || fail "the dialogs in the page"
else
    fail "the dialogs game does not export"; cat "$work/dialogs-export.txt"
fi

# A gamepad given to the page through the browser's gamepad API, read by a game's joystick functions.
if "$qxbuild" "$here/gamepad" --web "$work/gamepad" >"$work/gamepad-export.txt" 2>&1; then
    python3 "$here/play_gamepad.py" "$work/gamepad" "$work/gamepad.json" || fail "the gamepad in the page"
else
    fail "the gamepad game does not export"; cat "$work/gamepad-export.txt"
fi

[ "$failed" = 0 ] || exit 1
echo "ok   web"
