#!/usr/bin/env bash
# Runs the C++ integration test programs of a build under valgrind's memcheck: no invalid read or
# write, no use of an undefined value where it is checked, no memory definitely or indirectly
# lost, with suppressions (tests/valgrind.supp) only for what memcheck reports inside Mesa, X11 and
# the dynamic loader.
#
#   scripts/memcheck.sh BUILD_DIR      a CMake build of the x86_64 ABI (no sanitizers)
#
# What runs, and why so: Mesa is slow under valgrind, so GL runs on softpipe
# (GALLIUM_DRIVER=softpipe: no JIT code for valgrind to translate, and no LLVM allocations to
# report), and the programs run JOBS at a time (default: the number of processors; about three
# minutes on two cores). Death tests are left out: they fork or re-execute the program, which
# memcheck would follow without adding anything. Tests that compare what the X server shows right
# after a swap are left out too: under valgrind it may not have received the frame yet (seen on two
# cores). The programs in ENTRIES below run; five do not: frame_state_test, swap_behaviour_test and
# gl_boundary_test compare the window in every test; coverage_test's pixel sweeps (four minutes
# under valgrind) run the drawing paths that primitives_test and the others run here, and
# reentry_test (two and a half minutes, longer than all the others together on many cores) runs
# under the sanitizers' build, which checks its addresses and leaks.
# Most have every check; a few run without the check of
# undefined values (--undef-value-errors=no), because their tests compare pixels that GL computes
# from storage it leaves undefined by definition (an off-screen target's pbuffer is not cleared at
# its creation, texels outside an uploaded image are undefined, and memcheck does not know that
# blending with a factor of 0 gives a defined result): for them the addressability checks and the
# leak check still hold.
#
# Logs: BUILD_DIR/memcheck/<program>.log. Ends with "memcheck: N passed, N failed", one count per
# program run, and fails if any failed.
set -uo pipefail

usage() { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
[ $# -eq 1 ] || usage
BUILD=$(cd "$1" 2>/dev/null && pwd) || { echo "memcheck: no build directory $1" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SUPP=$ROOT/tests/valgrind.supp
OUT=$BUILD/memcheck
JOBS=${JOBS:-$(nproc)}
command -v valgrind >/dev/null || { echo "memcheck: valgrind is not installed (scripts/install-deps.sh)" >&2; exit 2; }

# mode program [gtest filter]; "full" checks everything, "addr" leaves out undefined values.
ENTRIES=(
  "full affine_transforms_test"
  "full batch_test -SwapModes/HeldFrame.*"
  "full blend_test -Blend.TheSamePixelsInEveryBufferAsWithEveryDrawBlended"
  "full canvas_test"
  "full clip_test"
  "full foundation_test"
  "full fuzz_regressions_test"
  "full geometry_natives_test"
  "full image_job_test"
  "full image_natives_test"
  "full job_queue_test"
  "full primitives_test"
  "full replay_pixels_test"
  "full texture_cache_property_test"
  "full texture_cache_test"
  # The sweeps read back an off-screen target; the rest of the program has every check.
  "full fault_injection_test -Sweep.*"
  "addr fault_injection_test Sweep.*"
  "addr golden_test"
  "addr image_producer_test"
  "addr offscreen_target_test"
  "addr textured_quads_test"
)

rm -rf "$OUT"
mkdir -p "$OUT"

# Our own X server, stopped on the way out, unless the caller has a display.
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb memcheck "$OUT"

# One entry: prints "PASS name" or "FAIL name reason".
run_entry() {
  local mode=$1 program=$2 filter=${3:-} name log gtest_filter
  name=$program${filter:+ ($filter)}
  log="$OUT/$program${filter:+.${filter//[^A-Za-z]/_}}.log"
  if [ ! -x "$BUILD/tests/$program" ]; then echo "FAIL $name: not built"; return; fi
  case "$filter" in
    "") gtest_filter="-*DeathTest*" ;;
    -*) gtest_filter="*$filter:*DeathTest*" ;;
    *) gtest_filter="$filter-*DeathTest*" ;;
  esac
  local undef=yes
  [ "$mode" = addr ] && undef=no
  GALLIUM_DRIVER=softpipe valgrind --tool=memcheck --error-exitcode=99 \
    --undef-value-errors=$undef --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --suppressions="$SUPP" --gen-suppressions=all \
    --num-callers=40 --child-silent-after-fork=yes \
    "$BUILD/tests/$program" --gtest_filter="$gtest_filter" >"$log" 2>&1
  local status=$?
  local summary
  summary=$(grep -E '== ERROR SUMMARY' "$log" | tail -1 | sed -E 's/^==[0-9]+== //')
  if [ "$status" -eq 0 ]; then
    echo "PASS $name ($mode): ${summary:-no summary}"
  elif [ "$status" -eq 99 ]; then
    echo "FAIL $name ($mode): $summary (see $log)"
  else
    echo "FAIL $name ($mode): the tests failed, status $status (see $log)"
  fi
}
export -f run_entry
export BUILD OUT SUPP

echo "=== memcheck: ${#ENTRIES[@]} programs under valgrind, $JOBS at a time (DISPLAY=$DISPLAY)"
RESULTS=$OUT/results.txt
printf '%s\n' "${ENTRIES[@]}" | grep -v '^ *#' \
  | xargs -P "$JOBS" -I{} bash -c 'set -f; run_entry {}' | tee "$RESULTS"

passed=$(grep -c '^PASS' "$RESULTS")
failed=$(grep -c '^FAIL' "$RESULTS")
echo "memcheck: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
