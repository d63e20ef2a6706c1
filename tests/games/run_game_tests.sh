#!/usr/bin/env bash
# Builds every game project under tests/games with qxbuild, runs it headless with the automation
# variables, and compares what it printed (and any files listed in expected_files/) with what
# is expected. A case is a folder holding game.json or main.qxs, and expected.txt; a folder without
# expected.txt is an error, not a case to leave out (the two-copy network cases, with
# host_expected.txt, belong to run_net_game_test.sh).
# Optional files: steps (QX_MAX_STEPS, default 60), seed (QX_SEED, default 1), args (parameters),
# status (the expected exit status, default 0), env (lines NAME=value added to the environment of the
# run), input (recorded input the run replays, QX_REPLAY), expected_images/ (bitmap files the game
# saves, compared per pixel within a small tolerance, so that another GL driver's rounding does not fail),
# project (the folder of the project to build, relative to the case, when it lives elsewhere, as the
# example games do), screenshot (a picture file, relative to the case, that the last frame shown must
# match within the tolerance: the run saves it with QX_SCREENSHOT), expected_stderr.txt (what the run
# must write to standard error), expected_mix.txt (the run plays in real time with its sound recorded
# by OpenAL Soft's wave-file backend, and the recording must hold these sounds: one pitch in Hz a
# line, see mix_sounds.py).
# With QX_UPDATE_SCREENSHOTS=1 the pictures named by screenshot files are written anew from the runs
# (as PNG) instead of compared; review them before committing.
set -u
qxbuild=$1
qxrun=$2
root=$3
only=${4:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_game_tests.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed=0
count=0
for case_dir in "$root"/*/; do
    name=$(basename "$case_dir")
    [ -n "$only" ] && [ "$name" != "$only" ] && continue
    # Two copies playing together are run_net_game_test.sh's cases.
    [ -f "$case_dir/host_expected.txt" ] && continue
    count=$((count + 1))
    if [ ! -f "$case_dir/expected.txt" ]; then
        echo "FAIL $name: the case has no expected.txt"
        failed=$((failed + 1))
        continue
    fi
    src="$case_dir"
    [ -f "$case_dir/game.json" ] || src="$case_dir/main.qxs"
    [ -f "$case_dir/project" ] && src="$case_dir/$(cat "$case_dir/project")"
    run="$work/$name"
    mkdir -p "$run"
    if ! "$qxbuild" --player "$qxrun" "$src" -o "$run/game" >"$run/build.txt" 2>&1; then
        echo "FAIL $name: the project does not build"
        cat "$run/build.txt"
        failed=$((failed + 1))
        continue
    fi
    steps=60; [ -f "$case_dir/steps" ] && steps=$(cat "$case_dir/steps")
    seed=1; [ -f "$case_dir/seed" ] && seed=$(cat "$case_dir/seed")
    want_status=0; [ -f "$case_dir/status" ] && want_status=$(cat "$case_dir/status")
    args=(); [ -f "$case_dir/args" ] && read -r -a args <"$case_dir/args"
    extra_env=(); [ -f "$case_dir/env" ] && mapfile -t extra_env <"$case_dir/env"
    [ -f "$case_dir/input" ] && extra_env+=("QX_REPLAY=$(cd "$case_dir" && pwd)/input")
    [ -f "$case_dir/screenshot" ] && extra_env+=("QX_SCREENSHOT=$run/screenshot.bmp")
    if [ -f "$case_dir/expected_mix.txt" ]; then
        printf '[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n[wave]\nfile = %s\n' \
            "$run/mix.wav" >"$run/alsoft.conf"
        extra_env+=(QX_NO_WAIT=0 ALSOFT_DRIVERS=wave "ALSOFT_CONF=$run/alsoft.conf")
        # In the sanitizer build the leak checker's own tracer crashes while it stops the wave
        # writer's thread at exit; these runs are about what is heard, so they skip the leak check.
        extra_env+=("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
    fi
    # Each run has a home of its own, so the registry, high scores and settings a game writes never
    # reach the user's.
    (cd "$run" && env HOME="$run" XDG_DATA_HOME="$run/.local/share" XDG_CONFIG_HOME="$run/.config" QX_NO_WAIT=1 QX_SEED="$seed" QX_NONINTERACTIVE=1 QX_MAX_STEPS="$steps" \
        SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null temp="$run" \
        LD_LIBRARY_PATH="$(dirname "$qxrun")" "${extra_env[@]}" timeout 60 ./game "${args[@]}" >stdout.txt 2>stderr.txt)
    status=$?
    ok=1
    if [ "$status" != "$want_status" ]; then
        echo "FAIL $name: exit status $status, expected $want_status"
        ok=0
    fi
    if ! diff -u "$case_dir/expected.txt" "$run/stdout.txt" >"$run/diff.txt"; then
        echo "FAIL $name: standard output differs"
        cat "$run/diff.txt"
        ok=0
    fi
    if [ -f "$case_dir/expected_stderr.txt" ] && ! diff -u "$case_dir/expected_stderr.txt" "$run/stderr.txt" >"$run/diff.txt"; then
        echo "FAIL $name: standard error differs"
        cat "$run/diff.txt"
        ok=0
    fi
    if [ -f "$case_dir/expected_mix.txt" ] &&
        ! python3 "$root/mix_sounds.py" "$run/mix.wav" "$case_dir/expected_mix.txt" >"$run/mix.txt" 2>&1; then
        echo "FAIL $name: sound: $(cat "$run/mix.txt")"
        ok=0
    fi
    if [ -f "$case_dir/screenshot" ]; then
        picture="$case_dir/$(cat "$case_dir/screenshot")"
        if [ "${QX_UPDATE_SCREENSHOTS:-}" = 1 ]; then
            if python3 "$root/compare_images.py" --png "$run/screenshot.bmp" "$picture" >"$run/image.txt" 2>&1; then
                echo "wrote $picture"
            else
                echo "FAIL $name: no screenshot to write: $(tail -n 1 "$run/image.txt")"
                ok=0
            fi
        elif ! python3 "$root/compare_images.py" "$picture" "$run/screenshot.bmp" >"$run/image.txt" 2>&1; then
            echo "FAIL $name: screenshot $(cat "$case_dir/screenshot"): $(cat "$run/image.txt")"
            ok=0
        fi
    fi
    if [ -d "$case_dir/expected_files" ]; then
        for f in "$case_dir"/expected_files/*; do
            if ! cmp -s "$f" "$run/$(basename "$f")"; then
                echo "FAIL $name: file $(basename "$f") differs or is missing"
                ok=0
            fi
        done
    fi
    if [ -d "$case_dir/expected_images" ]; then
        for f in "$case_dir"/expected_images/*; do
            if ! python3 "$root/compare_images.py" "$f" "$run/$(basename "$f")" >"$run/image.txt" 2>&1; then
                echo "FAIL $name: image $(basename "$f"): $(cat "$run/image.txt")"
                ok=0
            fi
        done
    fi
    if [ $ok = 0 ]; then
        echo "--- standard error of $name:"
        head -c 4000 "$run/stderr.txt"
        failed=$((failed + 1))
    else
        echo "ok   $name"
    fi
done
echo "$((count - failed)) of $count game tests passed"
[ "$count" -gt 0 ] && [ "$failed" = 0 ]
