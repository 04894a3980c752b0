#!/usr/bin/env bash
# Sanitizer run: builds runner64 and unit64 with AddressSanitizer and
# UndefinedBehaviorSanitizer (the RUNNER_SANITIZE option) in a build
# directory of their own, then runs the unit tests and the whole end-to-end
# corpus of runner64 (every code mode it runs, prompt cases included) under
# them, and the line-editing suite of runner64 on a pseudo-terminal (where
# the editline library is installed). Any sanitizer report fails the run.
#
# usage: scripts/sanitize.sh [BUILD_DIR]    (default build/asan; JOBS=N)
#
# Signals: a guarded script run installs its own SIGSEGV, SIGBUS and SIGFPE
# handlers for the length of the run (they turn a script's bad access or a
# division fault into "runtime error : ..."), and restores the previous ones
# afterwards. allow_user_segv_handler=1 lets it do so under ASan, so those
# paths are tested as they are; outside a run ASan's own handler stays and
# reports any fault of the system itself.
set -euo pipefail
cd "$(dirname "$0")/.."
B=${1:-build/asan}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# -O1: the usual level for sanitizer builds, and it keeps the build short.
cmake -S . -B "$B" -DCMAKE_BUILD_TYPE=Sanitize -DCMAKE_CXX_FLAGS_SANITIZE=-O1 \
  -DRUNNER_SANITIZE=ON >/dev/null
cmake --build "$B" -j "$JOBS" --target runner64 unit64 >/dev/null
# UBSan only prints by default; halting makes every report fail the run.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# A request larger than memory must come back as a null pointer, as it does
# outside the sanitizer, so that the program's own "out of memory" path runs.
export ASAN_OPTIONS=allow_user_segv_handler=1:detect_leaks=1:allocator_may_return_null=1
echo "sanitize: unit64"
"$B/tests/unit64" --gtest_brief=1
echo "sanitize: e2e (runner64)"
python3 tests/e2e/run_e2e.py --sanitized --runner64 "$B/runner64" -j "$JOBS" tests/e2e/cases
echo "sanitize: line editing (runner64)"
status=0
python3 tests/lineedit/run_lineedit.py --runner64 "$B/runner64" || status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ]  # 77: no editline library here
