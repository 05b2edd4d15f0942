#!/usr/bin/env bash
# Builds the web version (scripts/build-web.sh) and plays it in Debian's chromium, headless,
# as a phone with touch (tests/web/browser_test.js; scripts/test-web-firefox.sh runs the
# same test in Firefox ESR). Screenshots and timings go to
# build-web/test-artifacts/. Installs what it needs: chromium, nodejs and npm when absent,
# and puppeteer-core from npm into tests/web/node_modules (no browser download).
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
command -v chromium > /dev/null || need+=(chromium)
command -v node > /dev/null || need+=(nodejs)
command -v npm > /dev/null || need+=(npm)
if ((${#need[@]})); then
    SUDO=; [[ $(id -u) == 0 ]] || SUDO=sudo
    $SUDO apt-get install -y --no-install-recommends "${need[@]}"
fi

bash scripts/build-web.sh

(cd tests/web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
rm -rf build-web/test-artifacts
node tests/web/browser_test.js build-web build-web/test-artifacts
node tests/web/kill_test.js build-web
