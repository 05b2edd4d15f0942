#!/usr/bin/env bash
# Builds the game and every test suite with ASan + UBSan (g++) into build-asan/ (or
# $BUILD_DIR) and runs the suites there. Any sanitizer report fails its test.
#   scripts/test-sanitize.sh            CI runs this after scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-asan}
BUILD_DIR="$BUILD_DIR" bash scripts/build.sh -DVARNELLO_SANITIZE=ON -DVARNELLO_BENCH=OFF
cd "$BUILD_DIR"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ctest --output-on-failure -j "${CTEST_JOBS:-$(nproc)}"
