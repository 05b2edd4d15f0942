#!/usr/bin/env bash
# Plays the built game in a real X window (Xvfb with a window manager), driven by real key
# and mouse events, and leaves screenshots of each step in build/window-check/ to look at:
# keys, the quit prompt, pause, focus loss, the mouse wheel, fullscreen and the letterbox
# bars. Installs Xvfb, xdotool, openbox, x11-apps and x11-utils when missing (only this check needs
# them). Usage: scripts/window-check.sh   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
need=()
for p in xvfb xdotool openbox x11-apps x11-utils python3-pil; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

out="$BUILD_DIR/window-check"
rm -rf "$out"; mkdir -p "$out"
display=":$(( (RANDOM % 400) + 100 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 & wm=$!
sleep 1
SDL_AUDIODRIVER=dummy "./$BUILD_DIR/varnello" --profile "$out/profile.sqlite" \
  >"$out/stdout.txt" 2>"$out/stderr.txt" & game=$!
other=
cleanup() { kill $game $other $wm $xvfb 2>/dev/null || true; }
trap cleanup EXIT
sleep 3
win=$(xdotool search --sync --name '^Varnello$' | head -1)

# Window points of a design point: the default window is 432 x 768 for a 180 x 320 field
# whose left edge is x = 150.
at() { echo "$(( ($1 - 150) * 12 / 5 )) $(( (320 - $2) * 12 / 5 ))"; }
# The game's window as the X server holds it (the root window's copy of a GL window is
# not reliable under Xvfb).
shot() {
  xwd -id "$win" -silent | /usr/bin/python3 -c '
import struct, sys
from PIL import Image
d = sys.stdin.buffer.read()
h = struct.unpack(">25I", d[:100])
size, w, hh, bpl, ncolors = h[0], h[4], h[5], h[12], h[19]
px = d[size + 12 * ncolors:]
Image.frombuffer("RGB", (w, hh), px, "raw", "BGRX", bpl, 1).save(sys.argv[1])' "$out/$1.png"
  echo "window-check: $out/$1.png"
}
click() { xdotool mousemove --window "$win" $(at "$1" "$2") click 1; }

# Another window to give the focus to (xclock would not take it).
xmessage -geometry +20+20 "another window" & other=$!
xdotool search --sync --name '^xmessage$' >/dev/null
xdotool windowactivate --sync "$win"; sleep 1
shot 01-home
xdotool key Escape; sleep 0.5; shot 02-quit-prompt
xdotool key Escape; sleep 0.5
click 240 100; sleep 1; shot 03-run
xdotool key p; sleep 0.7; shot 04-paused
xdotool key p; sleep 0.7; shot 05-resumed
xdotool search --name '^xmessage$' windowactivate --sync; sleep 1; shot 06-focus-lost
xdotool windowactivate --sync "$win"; sleep 1; shot 07-focus-back-paused
xdotool key Escape; sleep 0.5     # back resumes a paused run
xdotool key F11; sleep 1.5; shot 08-fullscreen
xdotool key F11; sleep 1
xdotool windowsize "$win" 900 700; sleep 1.5; shot 09-wide-window-bars
xdotool windowsize "$win" 432 768; sleep 1
kill $game; wait $game 2>/dev/null || true

# The customize store, scrolled with the wheel.
SDL_AUDIODRIVER=dummy "./$BUILD_DIR/varnello" --profile "$out/profile.sqlite" \
  >>"$out/stdout.txt" 2>>"$out/stderr.txt" & game=$!
sleep 3
win=$(xdotool search --sync --name '^Varnello$' | head -1)
# One click on the unfocused window opens the customize store: the click is not lost.
xdotool search --name '^xmessage$' windowactivate --sync; sleep 0.5
click 195 135; sleep 1.5; shot 10-store-from-one-click
kill $other
xdotool mousemove --window "$win" $(at 240 150); for _ in 1 2 3 4 5 6; do xdotool click 5; done
sleep 0.5; shot 11-store-wheel-down
xdotool key Escape; sleep 1.5; shot 12-back-home
xdotool key ctrl+q; sleep 1
if kill -0 $game 2>/dev/null; then echo "window-check: Ctrl+Q did not quit"; exit 1; fi
echo "window-check: standard output: $(wc -c <"$out/stdout.txt") bytes, standard error: $(wc -c <"$out/stderr.txt") bytes"
