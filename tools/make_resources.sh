#!/usr/bin/env bash
# Rebuilds every picture, atlas and sound of the game into resources/, and the phrase
# models of the Chinese and Japanese texts with the phrases the tests compare against.
# Needs Debian's python3-pil, python3-numpy and lame (scripts/install-deps.sh), and node
# with npm (Debian's nodejs and npm), which fetches the pinned BudouX package into
# tools/phrases/node_modules.
# The outputs are committed, so building the game never needs this.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../resources}"
# Debian's interpreter, which has the packages above (a pyenv python on PATH may not)
PY=/usr/bin/python3
"$PY" "$here/make_art.py" "$out"
"$PY" "$here/make_sounds.py" "$out"
(cd "$here/phrases" && npm ci --no-audit --no-fund --silent)
node "$here/phrases/make_phrases.mjs" "$out" "$here/../tests/platform/data"
