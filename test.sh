#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite. Extra arguments go to ctest
# (for example: ./test.sh -L model).
# QEL_SANITIZE=1 builds in its own folder (build-san) with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the suite there; CI runs this way.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qel-ccache}
# Worktrees and clones in other folders share cache hits.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# Without these ccache refuses every source built with a precompiled header.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export QT_QPA_PLATFORM=offscreen
CMAKE_ARGS=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${QEL_SANITIZE:-0}" = 1 ]; then
  BUILD_DIR=${BUILD_DIR:-build-san}
  # The benchmarks measure nothing useful when instrumented.
  CMAKE_ARGS+=(-DQEL_SANITIZE=ON -DQEL_BUILD_BENCH=OFF)
  # The first report ends the test that made it, with its stack.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
  if [ -f tests/lsan.supp ]; then
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
  fi
else
  BUILD_DIR=${BUILD_DIR:-build}
fi
cmake -S . -B "$BUILD_DIR" "${CMAKE_ARGS[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$(nproc)"
cd "$BUILD_DIR"
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
