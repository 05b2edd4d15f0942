#!/usr/bin/env bash
# Rebuilds every picture, atlas and sound of the game into resources/.
# Needs Debian's python3-pil, python3-numpy and lame (scripts/install-deps.sh).
# The outputs are committed, so building the game never needs this.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../resources}"
# Debian's interpreter, which has the packages above (a pyenv python on PATH may not)
PY=/usr/bin/python3
"$PY" "$here/make_art.py" "$out"
"$PY" "$here/make_sounds.py" "$out"
