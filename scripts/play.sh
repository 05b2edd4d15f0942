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
  ./build/varnello --headless --autoplay --frames 3600 --screenshot build/demo.png \
    --dump build/demo.json "$@"
  summary=$(grep -o '"\(best\|last\|star\)":-\?[0-9]*' build/demo.json | tr '\n' ' ' || true)
  echo "play: 60 s played; ${summary:-no scores yet}; picture in build/demo.png, state in build/demo.json"
fi
