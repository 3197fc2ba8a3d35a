#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the C++ sources that differ from a base:
# committed on this branch since it left the base, and changed in the
# working tree. Headers are checked through the sources that include them.
#   scripts/tidy-changed.sh [base] [build folder]
# base defaults to main; the build folder (default build) must have been
# configured, for its compile_commands.json. Exit status: clang-tidy's.
set -euo pipefail
cd "$(dirname "$0")/.."
BASE=${1:-main}
BUILD_DIR=${2:-build}
if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  echo "tidy-changed: no $BUILD_DIR/compile_commands.json; configure the build first" >&2
  exit 2
fi
command -v clang-tidy >/dev/null || { echo "tidy-changed: clang-tidy is not installed" >&2; exit 2; }
FROM=$(git merge-base "$BASE" HEAD)
# The product's areas; tests and benchmarks follow their own rules.
AREAS='^(common|model|gateway|shell|app|bus|feed|quotectl|marketdata|quicktrade|views|platform|tools)/'
mapfile -t FILES < <( { git diff --name-only --diff-filter=ACMR "$FROM" -- '*.cpp'
                        git ls-files --others --exclude-standard -- '*.cpp'; } | grep -E "$AREAS" | sort -u)
if [ "${#FILES[@]}" -eq 0 ]; then
  echo "tidy-changed: no changed sources against $BASE"
  exit 0
fi
# The build's precompiled headers are GCC's: clang reads the headers themselves.
exec clang-tidy -p "$BUILD_DIR" --quiet --extra-arg=-Wno-unknown-warning-option \
  --extra-arg-before=--driver-mode=g++ "${FILES[@]}"
