#!/usr/bin/env bash
# Installs what is missing, builds the game (only the program: no tests, no benchmarks),
# and plays: a window where a display exists, otherwise a 60-second headless autoplay
# demo that prints a summary and writes a screenshot. The demo plays on a scratch profile
# unless --profile is given, so it never touches the player's own.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja >/dev/null
ninja -C "$BUILD_DIR" ${NINJA_JOBS:+-j "$NINJA_JOBS"} varnello
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "./$BUILD_DIR/varnello" "$@"
fi

echo "play: no display; running the headless autoplay demo"
profile=()
case " $* " in
  *" --profile "* | *" --profile="*) ;;
  *)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    profile=(--profile "$scratch/profile.sqlite")
    ;;
esac
"./$BUILD_DIR/varnello" --headless --autoplay --frames 3600 --screenshot "$BUILD_DIR/demo.png" \
  "${profile[@]}" "$@"
echo "play: picture of the last frame in $BUILD_DIR/demo.png"
