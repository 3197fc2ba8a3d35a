#!/usr/bin/env bash
# The whole suite on a busy machine: every core kept busy (stress-ng, or
# busy loops where it cannot be installed) while ctest runs twice as many
# tests at once as there are cores. Tests wait for the events they check, so
# load only makes them slower. The load stops when the run ends, however it
# ends. BUILD_DIR names the build folder (build), BUILD_JOBS the build's
# parallel jobs (all cores); extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh stress-ng || echo "stress-ng could not be installed: busy loops instead" >&2
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qel-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
export QT_QPA_PLATFORM=offscreen
BUILD_DIR=${BUILD_DIR:-build}
cores=$(nproc)
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j"${BUILD_JOBS:-$cores}"

load=()
stop_load() {
  ((${#load[@]})) || return 0
  kill "${load[@]}" 2>/dev/null || true
  wait "${load[@]}" 2>/dev/null || true
  load=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM HUP
if command -v stress-ng >/dev/null; then
  stress-ng --cpu "$cores" --timeout 0 --quiet &
  load+=($!)
else
  for ((i = 0; i < cores; i++)); do
    (while :; do :; done) &
    load+=($!)
  done
fi
echo "Load: ${#load[@]} process(es) on $cores cores; ctest -j$((2 * cores))"
cd "$BUILD_DIR"
ctest --output-on-failure -j$((2 * cores)) --timeout 900 "$@"
