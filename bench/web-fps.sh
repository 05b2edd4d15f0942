#!/usr/bin/env bash
# The web page's frame rate during a crowded run (the built-in player, 60 balls), as the
# browser test serves and shows it: 390 x 844 with touch at device scale 3 and at 1, in
# Debian's chromium headless (SwiftShader WebGL) and in Firefox ESR under its own Xvfb, with
# a bare WebGL canvas of the same size beside each (bench/web-fps.js says what is counted).
#   bash bench/web-fps.sh [DISPLAY]   (default :99; Xvfb is started there for Firefox and
#                                      stopped after)
# WEB_FPS_BROWSERS="chromium firefox" (default both), WEB_FPS_PORT (default: a free port),
# WEB_FPS_SECONDS (15), WEB_FPS_ROUNDS (3), WEB_FPS_SCALES (3,1), WEB_FPS_QUADS (0,1: the bare
# page's full-canvas quads a frame, one measurement each); WEB_FPS_NO_BUILD=1 takes
# build-web/ as it is; WEB_FPS_CPUS=0-3 keeps the browsers on those cores. About 9 minutes
# for both browsers.
set -euo pipefail
cd "$(dirname "$0")/.."
DISPLAY_NO=${1:-:99}
read -r -a browsers <<< "${WEB_FPS_BROWSERS:-chromium firefox}"

need=()
command -v chromium > /dev/null || need+=(chromium)
command -v node > /dev/null || need+=(nodejs)
command -v npm > /dev/null || need+=(npm)
if [[ " ${browsers[*]} " == *" firefox "* ]]; then
    command -v firefox-esr > /dev/null || need+=(firefox-esr)
    command -v Xvfb > /dev/null || need+=(xvfb)
fi
if ((${#need[@]})); then
    SUDO=; [[ $(id -u) == 0 ]] || SUDO=sudo
    $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi
[[ -n ${WEB_FPS_NO_BUILD:-} ]] || bash scripts/build-web.sh
(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

echo "web-fps: load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for b in "${browsers[@]}"; do
    if [[ $b == firefox ]]; then
        # Firefox draws WebGL only with a display; the X server's CPU is counted too.
        Xvfb "$DISPLAY_NO" -screen 0 1280x2600x24 -nolisten tcp > /dev/null 2>&1 &
        XPID=$!
        trap 'kill $XPID 2> /dev/null || true' EXIT
        sleep 2
        DISPLAY=$DISPLAY_NO WEB_FPS_XVFB_PID=$XPID node bench/web-fps.js build-web firefox
        kill $XPID
        wait $XPID 2> /dev/null || true
        trap - EXIT
    else
        node bench/web-fps.js build-web "$b"
    fi
done
echo "web-fps: load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
