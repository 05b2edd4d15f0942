#!/usr/bin/env bash
# Sanitizer soak: 10 simulated minutes (36,000 frames) of autoplay, taking every continue,
# with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer on. Fails on any
# sanitizer report. Usage: scripts/soak.sh [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/.."
FRAMES=${1:-36000}
BUILD_DIR=build-asan bash scripts/build.sh -DVARNELLO_SANITIZE=ON >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
log="$dir/soak.log"
set +e
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ./build-asan/varnello --headless --autoplay --autoplay-continue --seed 11 \
  --clock 1798761600 --profile "$dir/profile.sqlite" --frames "$FRAMES" >"$log" 2>&1
status=$?
set -e
grep -E '^autoplay: [0-9]+ runs played' "$log" || true
if [ $status -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error' "$log"; then
  echo "soak: sanitizer report or failure (exit $status):"
  grep -E -A20 'ERROR: |runtime error' "$log" | head -60
  exit 1
fi
echo "soak: clean"
