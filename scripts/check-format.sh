#!/usr/bin/env bash
# Fails when a C or C++ file of the tree differs from .clang-format, as clang-format 14
# (Debian 12's) writes it. To fix: git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format-14 -i
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format-14 >/dev/null; then
    SUDO=$([[ $(id -u) -eq 0 ]] && echo "" || echo sudo)
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq clang-format-14 >/dev/null
fi
git ls-files -z '*.cpp' '*.h' '*.c' | xargs -0 clang-format-14 --dry-run --Werror
echo "format: every C and C++ file matches .clang-format"
