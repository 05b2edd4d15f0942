#!/usr/bin/env bash
# Configures and builds Varnello into build/ (or $BUILD_DIR). Extra arguments go to cmake.
# NINJA_JOBS caps the parallel compile jobs (unset: ninja uses every core).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja "$@" >/dev/null
ninja -C "$BUILD_DIR" ${NINJA_JOBS:+-j "$NINJA_JOBS"}
