#!/usr/bin/env bash
# The demo in headless Chromium beside the native player on this machine: steps per second and the
# player's working time per frame, the sizes of the page's files (plain and gzip), and the time to
# the first frame. Needs the web player (tools/build-web.sh) and a plain build.
#
#   bench/bench_web.sh [BUILD_DIR] [STEPS]
set -eu
src="$(cd "$(dirname "$0")/.." && pwd)"
build=$(realpath "${1:-$src/build}")
steps=${2:-600}
work=$(mktemp -d "${TMPDIR:-/tmp}/qx_bench_web.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$build/qxbuild" "$src/examples/demo" --web "$work/site" >/dev/null
cp "$src/examples/demo/demo-input.txt" "$work/site/"
"$build/qxbuild" --player "$build/qxrun" "$src/examples/demo" -o "$work/native" >/dev/null 2>&1
automation="QX_NO_WAIT=1 QX_SEED=1 QX_NONINTERACTIVE=1 QX_MAX_STEPS=$steps"
start=$(date +%s.%N)
(cd "$work" && env $automation QX_REPLAY="$src/examples/demo/demo-input.txt" HOME="$work" SDL_VIDEODRIVER=offscreen \
    SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LD_LIBRARY_PATH="$build" ./native >/dev/null 2>&1)
end=$(date +%s.%N)
echo "native: $steps steps in $(echo "$end - $start" | bc) s (start-up included)"
python3 "$src/tests/web/browser_run.py" "$work/site" \
    "QX_REPLAY=demo-input.txt&$(echo "$automation" | tr ' ' '&')" "$work/report.json"
python3 - "$work/report.json" "$steps" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))
steps = int(sys.argv[2])
run_ms = r["totalMs"] - r["firstFrameMs"]
print("web: exit %d, %d frames; first frame at %.0f ms; %d steps in %.2f s after it (%.1f steps/s, capped by"
      " the 60 Hz animation frames); player working %.2f ms per frame"
      % (r["status"], r["frames"], r["firstFrameMs"], steps, run_ms / 1000, steps / (run_ms / 1000),
         r["busyMs"] / max(r["frames"], 1)))
PY
for f in qxrun.wasm qxrun.js game.qxg index.html; do
    printf "%-12s %9d bytes, gzip %9d\n" "$f" "$(stat -c %s "$work/site/$f")" "$(gzip -9c "$work/site/$f" | wc -c)"
done
printf "%-12s %9d bytes, gzip %9d\n" "fonts/" "$(cat "$work/site/fonts/"*.ttf | wc -c)" "$(cat "$work/site/fonts/"*.ttf | gzip -9 | wc -c)"
printf "%-12s %9d bytes, gzip %9d\n" "page total" "$(cat "$work/site/"*.* "$work/site/fonts/"* | wc -c)" \
    "$(for f in "$work/site/"qxrun.* "$work/site/game.qxg" "$work/site/index.html" "$work/site/fonts/"*; do gzip -9c "$f"; done | wc -c)"
