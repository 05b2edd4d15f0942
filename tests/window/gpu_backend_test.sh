#!/usr/bin/env bash
# The GPU back end's tests (tests/platform/gpu_backend_test.cpp) on a real OpenGL window:
# Xvfb with GLX, Mesa's llvmpipe. Usage: gpu_backend_test.sh TEST_PLATFORM OUTDIR.
set -uo pipefail
BIN=$1
OUT=$2
rm -rf "$OUT"
mkdir -p "$OUT"
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is missing (scripts/install-deps.sh)"; exit 1; }
# A display number of the server's own choosing, so runs side by side do not collide.
exec 3>"$OUT/display"
Xvfb -displayfd 3 -noreset -screen 0 640x480x24 +extension GLX -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 50); do [ -s "$OUT/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -1 "$OUT/display")"
VARNELLO_REQUIRE_GPU=1 "$BIN" --gtest_filter='GpuBackend.*'
