#!/usr/bin/env bash
# Plays a run in a real X window (Xvfb with a window manager) with real mouse and key events
# from xdotool, recorded with --record; then replays the recording headless and checks that
# the replay ends in the same state: exit 0 of --replay (the end digest matches) and the
# same profile (best, last, stars, statistics) as the window left. Leaves the recording,
# the profile and the replay's dump in build/window-replay/. Installs Xvfb, xdotool,
# openbox and sqlite3 when missing.
# Usage: scripts/window-replay-check.sh   (after scripts/build.sh; DISPLAY_NUMBER=N picks
# the X display, else a random one)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
need=()
for p in xvfb xdotool openbox sqlite3 python3; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

out="$BUILD_DIR/window-replay"
rm -rf "$out"; mkdir -p "$out"
display=":${DISPLAY_NUMBER:-$(( (RANDOM % 400) + 100 ))}"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 & wm=$!
game=
cleanup() { [ -n "$game" ] && kill $game 2>/dev/null; kill $wm $xvfb 2>/dev/null || true; }
trap cleanup EXIT
sleep 1
# A real window on the X display, whatever driver the test environment names.
SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$BUILD_DIR/varnello" --profile "$out/profile.sqlite" \
  --record "$out/window.vrec" >"$out/stdout.txt" 2>"$out/stderr.txt" & game=$!
win=$(timeout 30 xdotool search --sync --name '^Varnello$' | head -1)
[ -n "$win" ] || { echo "window-replay-check: no game window"; cat "$out/stderr.txt"; exit 1; }
xdotool windowactivate --sync "$win" 2>/dev/null || true
sleep 2

# Window points of a design point: the default window is 432 x 768 for a 180 x 320 field
# whose left edge is x = 150.
at() { echo "$(( ($1 - 150) * 12 / 5 )) $(( (320 - $2) * 12 / 5 ))"; }
# The first touch starts the run; a drag to the far left aims the cannon there, so the
# field fills up and the run ends within about 40 s.
xdotool mousemove --window "$win" $(at 240 100) mousedown 1
for x in 230 215 200 185 170 160; do
  sleep 0.05; xdotool mousemove --window "$win" $(at $x 70)
done
xdotool mouseup 1
sleep 3
xdotool key p; sleep 1; xdotool key p   # a pause and its resume
sleep 2
xdotool mousemove --window "$win" $(at 250 100) mousedown 1
sleep 0.1; xdotool mousemove --window "$win" $(at 160 60); sleep 0.1; xdotool mouseup 1
# Until the run is over and the upgrade screen is up.
for _ in $(seq 1 90); do
  sleep 1
  last=$(sqlite3 "$out/profile.sqlite" "select value from settings where key='last'" 2>/dev/null || true)
  [ -n "$last" ] && break
done
sleep 2
xdotool key ctrl+q
for _ in $(seq 1 20); do kill -0 $game 2>/dev/null || break; sleep 0.5; done
if kill -0 $game 2>/dev/null; then echo "window-replay-check: Ctrl+Q did not quit"; exit 1; fi
wait $game; game=

status=0
"$BUILD_DIR/varnello" --headless --replay "$out/window.vrec" --dump "$out/replay.json" \
  >"$out/replay.txt" 2>&1 || status=$?
cat "$out/replay.txt"
[ $status -eq 0 ] || { echo "window-replay-check: the replay did not match (exit $status)"; exit 1; }

# The profile the window left against the replay's, key by key (the window's own place,
# saved at exit after the recording ended, aside).
python3 - "$out/profile.sqlite" "$out/replay.json" <<'EOF'
import json, sqlite3, sys
window = dict(sqlite3.connect(sys.argv[1]).execute("select key, value from settings"))
replay = json.load(open(sys.argv[2]))["profile"]
keys = ["best", "last", "star", "played_time", "track_ball", "track_ball1", "track_block",
        "track_block1", "track_power", "track_again"]
if "last" not in window:
    sys.exit("window-replay-check: the window's run did not end")
bad = [k for k in set(window) | set(replay)
       if not k.startswith("window_") and window.get(k) != replay.get(k)]
for k in keys:
    print("window-replay-check: %-13s window %-8s replay %s" % (k, window.get(k), replay.get(k)))
if bad:
    sys.exit("window-replay-check: profiles differ in " + ", ".join(sorted(bad)))
print("window-replay-check: the replay ends in the window's state")
EOF
