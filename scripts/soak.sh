#!/usr/bin/env bash
# Sanitizer soak: 10 simulated minutes (36,000 frames) of the autoplay's tour with
# AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer on: endless runs taking
# every continue, the upgrade screen after each, and between runs the customize store,
# the daily rewards (cohort 5) and a challenge game. Fails on any sanitizer report, and
# when a screen was never visited. The whole output is kept in build-asan/soak.log.
# Usage: scripts/soak.sh [FRAMES]     (NINJA_JOBS caps the build's jobs, default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
FRAMES=${1:-36000}
# The game alone: the soak needs no test program (scripts/test-sanitize.sh builds those).
cmake -S . -B build-asan -G Ninja -DVARNELLO_SANITIZE=ON -DVARNELLO_BENCH=OFF >/dev/null
ninja -C build-asan -j "${NINJA_JOBS:-3}" varnello >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
log=build-asan/soak.log
started=$(date +%s)
# The clock starts three minutes before midnight (UTC), so the daily rewards are claimed on
# both sides of it: day 1 on the first tour, day 2 after midnight, then "already collected".
set +e
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  ./build-asan/varnello --headless --autoplay-tour --autoplay-continue --cohort 5 --seed 11 \
  --clock 1798761420 --tz UTC --profile "$dir/profile.sqlite" --frames "$FRAMES" >"$log" 2>&1
status=$?
set -e
echo "soak: $FRAMES frames in $(( $(date +%s) - started )) s of wall time"
grep -E '^autoplay: (visited|tour gave up|no daily|[0-9]+ runs? played)' "$log" || true
if [ $status -ne 0 ] || grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error' "$log"; then
  echo "soak: sanitizer report or failure (exit $status):"
  grep -E -A20 'ERROR: |runtime error' "$log" | head -60
  exit 1
fi
missing=()
for screen in customize daily challenge upgrade continue; do
  grep -qE "^autoplay: visited $screen " "$log" || missing+=("$screen")
done
grep -qE '^autoplay: [1-9][0-9]* runs? played' "$log" || missing+=("a finished endless run")
if grep -qE '^autoplay: tour gave up' "$log"; then missing+=("(the tour got stuck)"); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "soak: never visited: ${missing[*]} (log: $log)"
  exit 1
fi
echo "soak: clean"
