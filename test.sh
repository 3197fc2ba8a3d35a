#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. Extra arguments go to ctest
# (for example: ./test.sh -L model).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
BUILD_DIR=${BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qel-ccache}
# Worktrees and clones in other folders share cache hits.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export QT_QPA_PLATFORM=offscreen
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
