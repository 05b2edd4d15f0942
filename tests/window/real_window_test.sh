#!/usr/bin/env bash
# The game in a real X window on a dense screen (Xvfb at 3840 x 2160, Xft.dpi 192, with
# openbox), driven by xdotool as a player would, its window read back with xwd:
#   - the window opens at the default size times the display's scale (864 x 1536), and
#     tells the window manager its minimum size;
#   - a focus loss during a run leaves the pause screen on the window (the yellow "Paused"
#     label is on the picture kept as focus-lost.png);
#   - a click in the bar beside the field leaves the paused run paused; a click on the
#     field resumes it;
#   - a fatal error at start shows its line in a message box (fatal-error-box.png).
# Usage: real_window_test.sh VARNELLO OUTDIR. Exits 0 when every check holds.
set -uo pipefail
BIN=$1
OUT=$2
rm -rf "$OUT"
mkdir -p "$OUT"
for tool in Xvfb xdotool xwd xprop xrdb openbox xmessage; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done

failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then echo "ok: $name"; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}

# A display number of the server's own choosing, so runs side by side do not collide.
exec 3>"$OUT/display"
Xvfb -displayfd 3 -noreset -screen 0 3840x2160x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
game= wm= other=
cleanup() { kill $game $other $wm $xvfb 2>/dev/null; wait 2>/dev/null; }
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$OUT/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$OUT/display")"
echo "Xft.dpi: 192" | xrdb -merge
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

SDL_AUDIODRIVER=dummy "$BIN" --profile "$OUT/profile.sqlite" >"$OUT/stdout.txt" 2>"$OUT/stderr.txt" &
game=$!
win=$(timeout 20 xdotool search --sync --name '^Varnello$' | head -1)
[ -n "$win" ] || { echo "FAIL: no window"; cat "$OUT/stderr.txt"; exit 1; }
sleep 2

size() { eval "$(xdotool getwindowgeometry --shell "$win")"; echo "${WIDTH}x${HEIGHT}"; }
check "a 192 dpi screen opens the window at 864x1536 ($(size))" [ "$(size)" = 864x1536 ]
least=$(xprop -id "$win" WM_NORMAL_HINTS | grep -o 'minimum size: [0-9]* by [0-9]*')
check "the window manager is told its minimum size, 432 by 768 ($least)" \
  [ "$least" = "minimum size: 432 by 768" ]

# The window's picture as the X server holds it.
shot() {
  xwd -id "$win" -silent | /usr/bin/python3 -c '
import struct, sys
from PIL import Image
d = sys.stdin.buffer.read()
h = struct.unpack(">25I", d[:100])
size, w, hh, bpl, ncolors = h[0], h[4], h[5], h[12], h[19]
Image.frombuffer("RGB", (w, hh), d[size + 12 * ncolors:], "raw", "BGRX", bpl, 1).save(sys.argv[1])' "$OUT/$1.png"
}
# Pixels of the pause screen's yellow label ("fff000") around window point X Y.
paused_label() {
  /usr/bin/python3 -c '
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert("RGB")
x, y = int(sys.argv[2]), int(sys.argv[3])
n = 0
for i in range(max(0, x - 200), min(im.width, x + 200)):
    for j in range(max(0, y - 50), min(im.height, y + 50)):
        r, g, b = im.getpixel((i, j))
        n += r > 200 and g > 200 and b < 90
print(n)' "$OUT/$1.png" "$2" "$3"
}
# Window points of a design point in a 864-wide field whose left edge is x = 150 (4.8 a
# unit), shifted right by the bar's width.
at() { echo "$(( ($1 - 150) * 24 / 5 + ${3:-0} )) $(( (320 - $2) * 24 / 5 ))"; }

xmessage -geometry +20+20 "another window" &
other=$!
xdotool search --sync --name '^xmessage$' >/dev/null
xdotool windowactivate --sync "$win"; sleep 1
xdotool mousemove --window "$win" $(at 240 100) click 1; sleep 1.5
shot run
check "no pause screen in a run" [ "$(paused_label run $(at 240 190))" -lt 20 ]
xdotool search --name '^xmessage$' windowactivate --sync; sleep 2
shot focus-lost
check "a focus loss shows the pause screen" [ "$(paused_label focus-lost $(at 240 190))" -gt 100 ]

# Wider than the field: bars of 368 points left and right.
xdotool windowactivate --sync "$win"; sleep 1
xdotool windowsize "$win" 1600 1536; sleep 1.5
xdotool mousemove --window "$win" 100 700 click 1; sleep 1
xdotool mousemove --window "$win" 1500 700 click 1; sleep 1
shot bar-clicked
check "a click in the bars leaves the run paused" \
  [ "$(paused_label bar-clicked $(at 240 190 368))" -gt 100 ]
xdotool mousemove --window "$win" $(at 240 100 368) click 1; sleep 1.5
shot field-clicked
check "a click on the field resumes it" [ "$(paused_label field-clicked $(at 240 190 368))" -lt 20 ]

xdotool key --window "$win" ctrl+q
for _ in $(seq 50); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
kill -9 $game 2>/dev/null
wait $game; status=$?
game=
check "Ctrl+Q quits with status 0 ($status)" [ $status -eq 0 ]
check "nothing on standard error" [ ! -s "$OUT/stderr.txt" ]
[ -s "$OUT/stderr.txt" ] && cat "$OUT/stderr.txt"
# A fatal error at start, with no terminal to print it on: the same line in a message box,
# and the same exit status once it is closed.
VARNELLO_RESOURCES=/nonexistent/varnello SDL_AUDIODRIVER=dummy "$BIN" \
  --profile "$OUT/profile.sqlite" >/dev/null 2>"$OUT/fatal.txt" &
game=$!
win=
for _ in $(seq 100); do  # (xdotool does not find SDL's message box; xwininfo does)
  win=$(xwininfo -root -tree | awk '/"Varnello"/ {print $1; exit}')
  [ -n "$win" ] && break
  sleep 0.2
done
check "a fatal start error opens a message box" [ -n "$win" ]
if [ -n "$win" ]; then
  sleep 1
  shot fatal-error-box
  xdotool key --window "$win" Return
fi
for _ in $(seq 50); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
kill -9 $game 2>/dev/null
wait $game; status=$?
game=
check "it exits with status 1 ($status)" [ $status -eq 1 ]
check "and says it in one line on standard error ($(cat "$OUT/fatal.txt"))" \
  [ "$(cat "$OUT/fatal.txt")" = "varnello: the resources /nonexistent/varnello are not a folder" ]

echo "pictures in $OUT"
[ $failures -eq 0 ]
