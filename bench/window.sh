#!/usr/bin/env bash
# The game's window under Xvfb on both back ends, at 432 x 768 and 1,080 x 1,920: frame rate
# (frames / wall time, start-up included), the game's CPU ((user + system) / wall), the X
# server's CPU over the same run, peak resident memory and the resident memory while it
# runs (the median of readings every 0.1 s over the second half of the run), next to a
# bare SDL window of the same size drawing the same way (bench/bare_window). A crowded run: the built-in player with 60 balls, the most a profile
# may ask for.
#   bench/window.sh [DISPLAY]   (default :99; Xvfb is started there and stopped after)
#   FRAMES=N (1200), DRIVERS="software opengl", SIZES="432x768 1080x1920" narrow a run.
set -euo pipefail
cd "$(dirname "$0")/.."
DISPLAY_NO=${1:-:99}
FRAMES=${FRAMES:-1200}
Xvfb "$DISPLAY_NO" -screen 0 1200x2000x24 +extension GLX >/dev/null 2>&1 &
XPID=$!
trap 'kill $XPID' EXIT
sleep 2
export DISPLAY=$DISPLAY_NO SDL_AUDIODRIVER=dummy
xcpu() { awk '{print $14 + $15}' /proc/$XPID/stat; }
tick=$(getconf CLK_TCK)
measure() {  # label, command...
    local label=$1; shift
    local before after times tpid pid kb readings steady
    times=$(mktemp)
    readings=$(mktemp)
    before=$(xcpu)
    /usr/bin/time -o "$times" -f "%e %U %S %M" "$@" >/dev/null 2>&1 &
    tpid=$!
    # The program's resident memory, every 0.1 s.
    while kill -0 $tpid 2>/dev/null; do
        pid=$(awk '{print $1}' /proc/$tpid/task/$tpid/children 2>/dev/null || true)
        kb=$([ -n "$pid" ] && awk '/^VmRSS:/ {print $2}' /proc/$pid/status 2>/dev/null || true)
        [ -n "$kb" ] && echo "$kb" >>"$readings"
        sleep 0.1
    done
    wait $tpid || true
    steady=$(tail -n $(($(wc -l <"$readings") / 2 + 1)) "$readings" | sort -n |
        awk '{ v[NR] = $1 } END { print NR ? v[int((NR + 1) / 2)] : 0 }')
    rm -f "$readings"
    after=$(xcpu)
    read -r wall user sys rss <"$times"
    rm -f "$times"
    awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v m="$rss" -v x=$((after - before)) \
        -v t="$tick" -v f="$FRAMES" -v e="$steady" 'BEGIN { printf "%-34s %6.1f fps  game %.2f cores  X %.2f cores  peak resident %.1f MB  running %.1f MB\n", l, f / w, (u + s) / w, x / t / w, m / 1024, e / 1024 }'
}
for driver in ${DRIVERS:-software opengl}; do
    for size in ${SIZES:-432x768 1080x1920}; do
        profile=$(mktemp -u /tmp/varnello-window-XXXX.sqlite)
        SDL_RENDER_DRIVER=$driver measure "game $driver $size" ./build/varnello \
            --frame-size "$size" --seed 9 --tz UTC --clock 1798799400 --profile "$profile" \
            --autoplay --set balls=60 --frames "$FRAMES"
        rm -f "$profile"*
        kind=gpu; [ "$driver" = software ] && kind=software
        SDL_RENDER_DRIVER=$driver measure "bare window $driver $size" \
            ./build/bench/varnello-bare-window "$size" "$kind" "$FRAMES"
    done
done
