#!/usr/bin/env bash
# Portable games on this machine: the demo made portable runs from a private cache folder, the cache
# is filled once and shared, two copies started at once leave one whole runtime, an unwritable cache
# falls back to a temporary folder that is removed afterwards, a damaged or truncated file ends in the
# player's corrupted-file message, and the game data stay readable by qxbuild --unpack.
#   run_portable_test.sh QXBUILD QXRUN DEMO_DIR
set -u
qxbuild=$(readlink -f "$1")
qxrun=$(readlink -f "$2")
demo=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/demo_env.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_portable_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if ! "$qxbuild" --player "$qxrun" "$demo" -o "$work/demo" --portable >"$work/build.txt" 2>&1; then
    echo "FAIL: the portable demo does not build"; cat "$work/build.txt"; exit 1
fi
grep -q "media libraries left out" "$work/build.txt" || fail "the demo has no video, yet FFmpeg travels with it"
grep -q "sound font carried" "$work/build.txt" || fail "the demo plays MIDI music, yet no sound font travels with it"

# play CACHE_HOME TEMP NAME [GAME]: runs the game in a folder of its own; status in $work/NAME.status
play() {
    local game=${4:-$work/demo}
    mkdir -p "$work/$3"
    (cd "$work/$3" && env -i PATH=/usr/bin:/bin HOME="$work/$3" XDG_CACHE_HOME="$1" temp="$2" \
        XDG_DATA_HOME="$work/$3/data" $(qx_demo_env "$demo/demo-input.txt" shot.bmp) \
        timeout 120 "$game" >stdout.txt 2>stderr.txt; echo $? >"$work/$3.status")
}
runtime_folders() { find "$work/cache/quillex/runtime" -mindepth 1 -maxdepth 1 | wc -l; }

play "$work/cache" "$work" first
[ "$(cat "$work/first.status")" = 0 ] || fail "the portable demo exits with $(cat "$work/first.status")"
grep -q "the game ends with" "$work/first/stdout.txt" || fail "the portable demo does not play to its end"
[ "$(runtime_folders)" = 1 ] || fail "the first run leaves $(runtime_folders) folders in the cache"
stamp=$(stat -c %Y "$work"/cache/quillex/runtime/*/bin/qxrun)
# The demo as a plain game file with its library beside the player gives the same picture.
"$qxbuild" --player "$qxrun" "$demo" -o "$work/plain" >/dev/null 2>&1 || fail "the plain demo does not build"
mkdir -p "$work/plainrun"
(cd "$work/plainrun" && env HOME="$work/plainrun" XDG_DATA_HOME="$work/plainrun/data" \
    $(qx_demo_env "$demo/demo-input.txt" shot.bmp) timeout 120 "$qxrun" "$work/plain" >/dev/null 2>&1)
python3 "$here/../games/compare_images.py" "$work/plainrun/shot.bmp" "$work/first/shot.bmp" 0 >/dev/null ||
    fail "the portable demo draws another picture than the plain one"

# Two copies at once on an empty cache, then a third that finds the cache filled.
play "$work/cache2" "$work" twin1 & play "$work/cache2" "$work" twin2 & wait
for twin in twin1 twin2; do
    [ "$(cat "$work/$twin.status")" = 0 ] || fail "$twin of two copies started at once exits with $(cat "$work/$twin.status")"
done
n=$(find "$work/cache2/quillex/runtime" -mindepth 1 -maxdepth 1 | wc -l)
[ "$n" = 1 ] || fail "two copies at once leave $n folders in the cache: $(ls -a "$work/cache2/quillex/runtime")"
play "$work/cache" "$work" again
[ "$(cat "$work/again.status")" = 0 ] || fail "the second run exits with $(cat "$work/again.status")"
[ "$(stat -c %Y "$work"/cache/quillex/runtime/*/bin/qxrun)" = "$stamp" ] || fail "the second run unpacked again"

# A cache that cannot be made (its parent is a file): the run unpacks under temp and cleans up.
: >"$work/not-a-folder"
mkdir -p "$work/temp"
play "$work/not-a-folder/cache" "$work/temp" nocache
[ "$(cat "$work/nocache.status")" = 0 ] || fail "with an unwritable cache the demo exits with $(cat "$work/nocache.status")"
grep -q "the game ends with" "$work/nocache/stdout.txt" || fail "with an unwritable cache the demo does not play"
[ -z "$(ls -A "$work/temp" | grep qxrun-portable)" ] || fail "the temporary runtime is left behind"

# The game data are where every game file has them.
"$qxbuild" --unpack "$work/demo" "$work/unpacked" >/dev/null 2>&1 && [ -f "$work/unpacked/game.json" ] ||
    fail "qxbuild --unpack cannot read the portable demo"
# A built game file made portable, and a portable game made portable again, give the same file.
"$qxbuild" --player "$qxrun" "$work/plain" -o "$work/from-plain" --portable >/dev/null 2>&1 ||
    fail "a built game file cannot be made portable"
"$qxbuild" --player "$qxrun" "$work/demo" -o "$work/from-portable" --portable >/dev/null 2>&1 ||
    fail "a portable game cannot be made portable again"
cmp -s "$work/from-plain" "$work/demo" || fail "the portable game made from the built file differs"
cmp -s "$work/from-portable" "$work/demo" || fail "the portable game made again differs"

# Damage: each case runs on an empty cache and must end in the corrupted-file message alone.
size=$(stat -c %s "$work/demo")
# Inverts COUNT bytes of FILE at OFFSET: the damage is real whatever the bytes were.
flip() { # FILE, OFFSET, COUNT
    local b out=""
    for b in $(od -An -v -tu1 -j "$2" -N "$3" "$1"); do out="$out$(printf '\\%03o' $((255 - b)))"; done
    printf "$out" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null
}
damage() { # NAME, a command that damages $work/NAME, and whether the runtime itself is damaged
    cp "$work/demo" "$work/$1" && eval "$2"
    play "$work/cache-$1" "$work" "run-$1" "$work/$1"
    local out="$work/run-$1/stderr.txt"
    [ "$(cat "$work/run-$1.status")" = 1 ] || fail "$1: exit status $(cat "$work/run-$1.status")"
    grep -q "Failed to load the game data. File seems corrupted." "$out" || fail "$1: no corrupted-file message"
    ! grep -qi "shared librar\|cannot open\|error while loading" "$out" || fail "$1: a loader error: $(cat "$out")"
    if [ "$3" = runtime ]; then
        [ -z "$(find "$work/cache-$1" -mindepth 3 2>/dev/null)" ] || fail "$1: a damaged runtime was left in the cache"
    fi
}
damage truncated 'truncate -s $((size - 5000)) "$work/truncated"' runtime
damage cut-in-data 'truncate -s 1700000 "$work/cut-in-data"' runtime
damage flipped-in-pack 'flip "$work/flipped-in-pack" $((size - 200000)) 4' runtime
damage flipped-trailer 'flip "$work/flipped-trailer" $((size - 40)) 1' runtime
# Damage in the game data alone reaches the player, whose own check reports it.
damage game-data 'flip "$work/game-data" 1600020 4' data

if [ "$failed" != 0 ]; then
    for f in first nocache; do echo "--- $f"; cat "$work/$f/stderr.txt" 2>/dev/null | tail -n 20; done
    exit 1
fi
echo "ok   portable demo"
