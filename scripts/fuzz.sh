#!/usr/bin/env bash
# Fuzzes the parsers of outside input with libFuzzer (clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer) for a while.
#
#   scripts/fuzz.sh [target|all] [seconds]      (defaults: all, 300)
#   scripts/fuzz.sh build [target]              (builds the targets, runs none)
#
# clang 14 and its libFuzzer runtime (clang-14, libclang-rt-14-dev) are
# installed from Debian's packages when missing; the normal build needs
# neither (CI installs them to build the targets). The targets are built in
# $BUILD_DIR (build-fuzz) with QEL_FUZZ_BUILD_JOBS (the number of
# processors) jobs.
#
# Targets are the folders of tests/fuzz/corpus. Each run starts from the
# target's corpus in the tree and keeps what it finds outside the tree, in
# $QEL_FUZZ_OUT (default /tmp/qel-fuzz): <target>/corpus for new inputs,
# <target>/finds for inputs that made a fault, <target>/log for the run.
# Copy a fault's input into tests/fuzz/corpus/<target>/ as regress-<what>
# once it is mended, so the replay in CI keeps it mended.
# At most QEL_FUZZ_JOBS (4) targets run at once; QEL_FUZZ_MAX_LEN caps an
# input's size (4096 bytes). At the end one line a target gives the inputs
# run, their rate, the coverage (edges and features), the inputs kept and
# the inputs that made a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
TARGET=${1:-all}
SECONDS_EACH=${2:-300}
BUILD_ONLY=0
if [ "$TARGET" = build ]; then
  BUILD_ONLY=1
  TARGET=${2:-all}
fi
JOBS=${QEL_FUZZ_JOBS:-4}
MAX_LEN=${QEL_FUZZ_MAX_LEN:-4096}
OUT=${QEL_FUZZ_OUT:-/tmp/qel-fuzz}
BUILD_DIR=${BUILD_DIR:-build-fuzz}

# clang and its libFuzzer runtime are needed here only, not by the normal build.
./scripts/deps.sh clang-14 libclang-rt-14-dev

if [ "$TARGET" = all ]; then
  mapfile -t TARGETS < <(ls tests/fuzz/corpus)
else
  [ -d "tests/fuzz/corpus/$TARGET" ] || { echo "no fuzz target '$TARGET'; targets: $(ls tests/fuzz/corpus | xargs)" >&2; exit 2; }
  TARGETS=("$TARGET")
fi

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/qel-ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DQEL_LIBFUZZER=ON -DQEL_BUILD_TESTS=OFF -DQEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD_DIR" -j"${QEL_FUZZ_BUILD_JOBS:-$(nproc)}" --target "${TARGETS[@]/#/fuzz_}"
((BUILD_ONLY)) && exit 0

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1}
# The system libraries' own process-wide state, as in the suites' sanitizer runs.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}

# An input's time limit: the targets that open real windows get longer, as a
# seed of a window set past its cap opens 64 of them (about 20 s under the
# sanitizers on an idle machine). A slower input is a fault; a slow one
# within the limit is not reported.
input_timeout() {
  case $1 in
    quicktrade_files | view_layouts) echo 120 ;;
    *) echo 10 ;;
  esac
}

run_one() {
  local t=$1 dir=$OUT/$1 start left runlog f
  mkdir -p "$dir/corpus" "$dir/finds"
  : >"$dir/log"
  runlog=$(mktemp)
  echo "fuzzing $t for ${SECONDS_EACH}s"
  # New inputs go to the first folder; the tree's corpus is only read. One
  # process fuzzes for the whole time and reads the corpus once; a fault ends
  # it and another one fuzzes the time left. (libFuzzer's fork mode starts a
  # child for every few seconds, and each re-reads and re-runs part of the
  # corpus and has its finds merged by yet another process: a third of the
  # time went to that.)
  start=$(date +%s%N)
  while left=$((SECONDS_EACH - ($(date +%s%N) - start) / 1000000000)); ((left > 0)); do
    "$ROOT/$BUILD_DIR/tests/fuzz/fuzz_$t" -reload=0 -print_final_stats=1 -max_total_time="$left" \
      -timeout="$(input_timeout "$t")" -report_slow_units="$(input_timeout "$t")" -rss_limit_mb=2048 -max_len="$MAX_LEN" \
      -artifact_prefix="$dir/finds/" "$dir/corpus" "$ROOT/tests/fuzz/corpus/$t" >"$runlog" 2>&1 && { cat "$runlog" >>"$dir/log"; break; }
    cat "$runlog" >>"$dir/log"
    # A fault while the corpus was read would come back at every start.
    grep -aq 'INITED' "$runlog" || break
    # An input kept before its leak showed would stop the next start.
    for f in "$dir/finds"/*; do
      if [ -e "$f" ]; then rm -f "$dir/corpus/${f##*/*-}"; fi
    done
  done
  rm -f "$runlog"
  echo "run: $((($(date +%s%N) - start) / 1000000)) ms" >>"$dir/log"
  local finds
  finds=$(find "$dir/finds" -type f | wc -l)
  if ((finds)); then
    echo "$t: $finds input(s) made a fault: $dir/finds (log: $dir/log)"
  else
    echo "$t: no fault; $(find "$dir/corpus" -type f | wc -l) inputs in $dir/corpus"
  fi
}

# One line of the table: the inputs of every process of the run over the
# run's wall time, and the coverage of the last status line
# ("#<inputs> ... cov: <edges> ft: <features> corp: <kept>/<size> ...").
summary() {
  local t=$1 dir=$OUT/$1 last finds
  finds=$(find "$dir/finds" -type f 2>/dev/null | wc -l)
  last=$(grep -a -E '^#[0-9]+[[:space:]].*cov: ' "$dir/log" 2>/dev/null | tail -n 1 || true)
  if [ -z "$last" ]; then
    printf '%-18s %12s %8s %7s %8s %7s %6s\n' "$t" - - - - - "$finds"
    return
  fi
  awk -v t="$t" -v f="$finds" -v last="$last" '
    $1 == "stat::number_of_executed_units:" { n += $2 }
    $1 == "run:" { ms = $2 }
    END {
      k = split(last, w, /[[:space:]]+/)
      for (i = 1; i < k; i++) {
        if (w[i] == "cov:") cov = w[i + 1]
        if (w[i] == "ft:") ft = w[i + 1]
        if (w[i] == "corp:") { corp = w[i + 1]; sub("/.*", "", corp) }
      }
      rate = ms > 0 ? int(n * 1000 / ms) : "-"
      printf "%-18s %12s %8s %7s %8s %7s %6s\n", t, n, rate, cov, ft, corp, f
    }' "$dir/log"
}

running=0
for t in "${TARGETS[@]}"; do
  if ((running >= JOBS)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait
echo
printf '%-18s %12s %8s %7s %8s %7s %6s\n' target inputs exec/s cov ft corpus finds
for t in "${TARGETS[@]}"; do summary "$t"; done
echo "Results in $OUT"
