#!/usr/bin/env bash
# Builds the fuzz targets with clang (tests/fuzz is a project of its own) and
# runs each for SECONDS, the targets side by side.
#
# usage: scripts/fuzz.sh [SECONDS] [TARGET...]
#   SECONDS     time per target (default 60)
#   TARGET      compile, diff (default both)
#   FUZZ_BUILD  build directory (default build/fuzz)
#   FUZZ_FORK   parallel fuzzing jobs per target (default 1)
#
# Each target fuzzes a working corpus in the build directory, seeded from
# committed inputs that are only read: the compile target from the
# end-to-end scripts (tests/e2e/cases) and the examples, the diff target from
# tests/fuzz/corpus/diff (fixed seeds and regression inputs). A finding
# (crash, sanitizer report, leak, timeout) is written as BUILD/findings/
# TARGET-* and fails the run; to reproduce it, run BUILD/fuzz_TARGET FILE.
# The number of executions of each target is printed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."
SECS=${1:-60}
shift || true
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=(compile diff)
B=${FUZZ_BUILD:-build/fuzz}
FORK=${FUZZ_FORK:-1}
cmake -S tests/fuzz -B "$B" -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
cmake --build "$B" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null || exit 1
mkdir -p "$B/findings"

options() {
  case "$1" in
    compile) echo "-max_len=12000 -dict=tests/fuzz/compile.dict" ;;
    diff) echo "-max_len=1024" ;;
  esac
}

seeds() {
  case $1 in
    compile) echo "tests/e2e/cases examples" ;;
    diff) echo "tests/fuzz/corpus/diff" ;;
  esac
}

run_target() {
  local t=$1 work="$B/corpus-$1" fork=()
  mkdir -p "$work"
  [ "$FORK" -gt 1 ] && fork=(-fork="$FORK")
  # shellcheck disable=SC2046
  "$B/fuzz_$t" "${fork[@]}" -max_total_time="$SECS" -timeout=20 -print_final_stats=1 \
    $(options "$t") -artifact_prefix="$B/findings/$t-" "$work" $(seeds "$t") \
    >"$B/$t.log" 2>&1
}

declare -A pid
for t in "${TARGETS[@]}"; do
  run_target "$t" &
  pid[$t]=$!
done
failed=0
for t in "${TARGETS[@]}"; do
  if wait "${pid[$t]}"; then status=ok; else status=FAILED; failed=1; fi
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$B/$t.log" | grep -o '[0-9]*$' | tail -1)
  [ -z "$execs" ] && execs=$(grep -o '^#[0-9]*' "$B/$t.log" | tail -1 | tr -d '#')
  echo "fuzz $t: $status, ${execs:-0} executions in ${SECS} s"
  [ $status = FAILED ] && tail -n 40 "$B/$t.log"
done
exit $failed
