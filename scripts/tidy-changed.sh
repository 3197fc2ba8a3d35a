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
# The build's precompiled headers are GCC's, which clang cannot read: a copy
# of the compile commands takes in the text of each header list instead.
DB=$(mktemp -d)
trap 'rm -rf "$DB"' EXIT
python3 - "$BUILD_DIR/compile_commands.json" "$DB" <<'PY'
import json, os, re, shutil, sys
src, out = sys.argv[1], sys.argv[2]
db = json.load(open(src))
copies = {}
def text_of(pch):
    if pch not in copies:
        copies[pch] = os.path.join(out, "pch%d.hxx" % len(copies))
        shutil.copyfile(pch, copies[pch])
    return copies[pch]
for entry in db:
    cmd = entry.get("command")
    if cmd is None:
        cmd = " ".join(entry.pop("arguments"))
    cmd = re.sub(r"-include (\S+cmake_pch\.hxx)\b", lambda m: "-include " + text_of(m.group(1)), cmd)
    entry["command"] = cmd.replace("-Winvalid-pch", "")
json.dump(db, open(os.path.join(out, "compile_commands.json"), "w"))
PY
clang-tidy -p "$DB" --quiet --extra-arg=-Wno-unknown-warning-option "${FILES[@]}"
