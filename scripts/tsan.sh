#!/usr/bin/env bash
# Runs the threaded gateway tests (the base-file loader, the zip download)
# under ThreadSanitizer, in a build folder of their own.
#
#   scripts/tsan.sh [gtest filter]      (default: NewLoadFile*:ZipDownload*)
#
# BUILD_DIR (build-tsan) is kept for the next run; delete it when done, it
# is large. QEL_TSAN_JOBS (3) compile jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
FILTER=${1:-NewLoadFile*:ZipDownload*}
BUILD_DIR=${BUILD_DIR:-build-tsan}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qel-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
./scripts/deps.sh
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_BUILD_BENCH=OFF -DQEL_TSAN=ON >/dev/null
cmake --build "$BUILD_DIR" -j"${QEL_TSAN_JOBS:-3}" --target test_gateway gwsim
# A race fails the run; second_deadlock_stack names both lock orders. The
# tests start the gateway simulator from a process that has threads.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ${TSAN_OPTIONS:-}" \
  "$BUILD_DIR/tests/test_gateway" --gtest_filter="$FILTER"
