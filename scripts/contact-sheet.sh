#!/usr/bin/env bash
# Renders the screen tours of tests/layout/tours headless and lays each language's screens
# out on one contact sheet: OUT/sheet-LANG.png (and the single screens in OUT/LANG/).
#   scripts/contact-sheet.sh [OUT] [FRAME] [LANG...]
# OUT defaults to build/contact-sheets, FRAME to 1080x1920, the languages to all ten.
# Needs a built game (scripts/build.sh) and python3-pil.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT=${1:-build/contact-sheets}
FRAME=${2:-1080x1920}
shift $(( $# > 2 ? 2 : $# )) || true
exec /usr/bin/python3 scripts/contact_sheet.py --binary "${VARNELLO:-build/varnello}" \
  --tours tests/layout/tours --out "$OUT" --frame "$FRAME" "$@"
