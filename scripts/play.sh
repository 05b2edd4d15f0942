#!/usr/bin/env bash
# Installs what is missing, builds, and plays: a window where a display exists, otherwise
# a 60-second headless autoplay demo that prints a summary and writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/varnello "$@"
else
  echo "play: no display; running the headless autoplay demo"
  ./build/varnello --headless --autoplay --frames 3600 --screenshot build/demo.png "$@"
  echo "play: picture of the last frame in build/demo.png"
fi
