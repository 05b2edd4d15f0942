#!/usr/bin/env bash
# The browser test (tests/web/browser_test.js) in Debian's Firefox ESR, driven over WebDriver
# BiDi, as a phone with touch: the same run, background, reload, list-swipe, orientation,
# offline and storage checks as in Chromium; then the killed browser (tests/web/kill_test.js).
# Firefox draws WebGL only with a display, so each runs in its own Xvfb (xvfb-run picks a
# free display from VARNELLO_XVFB_FROM, default 99). Screenshots
# go to build-web/test-artifacts/firefox/. Installs what it needs: firefox-esr, xvfb, xauth,
# nodejs and npm when absent; builds the web version first (scripts/build-web.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v firefox-esr > /dev/null || need+=(firefox-esr)
command -v xvfb-run > /dev/null || need+=(xvfb)
command -v xauth > /dev/null || need+=(xauth)
command -v node > /dev/null || need+=(nodejs)
command -v npm > /dev/null || need+=(npm)
if ((${#need[@]})); then
    SUDO=; [[ $(id -u) == 0 ]] || SUDO=sudo
    $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

bash scripts/build-web.sh

(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
rm -rf build-web/test-artifacts/firefox
start=$(date +%s)
xvfb-run -a -n "${VARNELLO_XVFB_FROM:-99}" -s "-screen 0 1280x1024x24 -nolisten tcp" \
    node tests/web/browser_test.js build-web build-web/test-artifacts/firefox firefox
xvfb-run -a -n "${VARNELLO_XVFB_FROM:-99}" -s "-screen 0 1280x1024x24 -nolisten tcp" \
    node tests/web/kill_test.js build-web 5 firefox
echo "test-web-firefox: $(($(date +%s) - start)) s in Firefox"
