#!/usr/bin/env bash
# Builds the libFuzzer harness (fuzz/render_fuzzer.cpp: the library's objects compiled with clang,
# -fsanitize=fuzzer,address,undefined) and runs it for a bounded time: first every input of the
# kept corpus (fuzz/corpus) once, then new inputs until the time is up (at least as long as the
# kept inputs take).
#
#   scripts/fuzz.sh [SECONDS]      SECONDS of new inputs, 60 by default
#
# Build directory: FUZZ_BUILD (default build/rely-fuzz); new inputs are kept in FUZZ_BUILD/corpus,
# a crash, a sanitizer report or a violation of the harness's checks in FUZZ_BUILD/artifacts/ with
# the input that caused it (replay it with FUZZ_BUILD/render_fuzzer FILE, and RENDER_FUZZER_TRACE=1
# to see its calls). Starts Xvfb when DISPLAY is unset. Ends with "fuzz: N passed, N failed": one
# pass per input run without a finding (the kept ones and the new ones), one failure per finding.
#
# To fold new inputs into the kept corpus (only those that add coverage are copied):
#   FUZZ_BUILD/render_fuzzer -merge=1 fuzz/corpus FUZZ_BUILD/corpus
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${FUZZ_BUILD:-$ROOT/build/rely-fuzz}
JOBS=${JOBS:-$(nproc)}
CORPUS=$ROOT/fuzz/corpus

summary() { echo "fuzz: $1 passed, $2 failed"; }

mkdir -p "$BUILD"
echo "=== fuzz: building the harness with clang in $BUILD"
if ! cmake -S "$ROOT/fuzz" -B "$BUILD" -DCMAKE_CXX_COMPILER=clang++ >"$BUILD/configure.log" 2>&1 ||
   ! cmake --build "$BUILD" -j "$JOBS" >"$BUILD/build.log" 2>&1; then
  tail -30 "$BUILD/configure.log" "$BUILD/build.log"
  summary 0 1
  exit 1
fi

# shellcheck source=xvfb.sh
. "$ROOT/scripts/xvfb.sh"
start_xvfb fuzz "$BUILD"

# llvmpipe rasterises in the calling thread (every input makes and destroys its own context).
# A device's allocator returns null for what it cannot give: so does ASan's, above 1 GiB, and the
# library must cope. Leaks are the harness's to find, block by block in the library's own
# allocations at the end of every input; LeakSanitizer would report Mesa's and X11's
# process-lifetime allocations.
export LP_NUM_THREADS=0
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=1024:detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
FUZZER=$BUILD/render_fuzzer
ARTIFACTS=$BUILD/artifacts/
mkdir -p "$BUILD/corpus" "$ARTIFACTS"
# The library prints much on stderr; the fuzzer's and the harness's reports still come through.
FLAGS=(-close_fd_mask=3 -max_len=4096 -malloc_limit_mb=2048 -rss_limit_mb=3072
       -timeout=60 "-artifact_prefix=$ARTIFACTS")

kept=$(find "$CORPUS" -type f | wc -l)
# libFuzzer runs every input of both corpus directories first (the kept ones included), then new
# inputs until the time is up.
echo "=== fuzz: the $kept kept inputs of fuzz/corpus, then new ones, for $SECONDS_TO_RUN s (DISPLAY=$DISPLAY)"
"$FUZZER" "${FLAGS[@]}" -max_total_time="$SECONDS_TO_RUN" -print_final_stats=1 \
  "$BUILD/corpus" "$CORPUS" >"$BUILD/fuzz.log" 2>&1
status=$?
grep -E '^#[0-9]+ +(INITED|DONE)|^stat::number_of_executed_units|^stat::average_exec_per_sec|^render_fuzzer:' \
  "$BUILD/fuzz.log"
executed=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD/fuzz.log" | grep -o '[0-9]*$')
if [ "$status" -ne 0 ]; then
  grep -E -A30 'ERROR|VIOLATION|runtime error|deadly signal' "$BUILD/fuzz.log" | head -60
  grep -E 'Test unit written to' "$BUILD/fuzz.log"
  summary "$(( ${executed:-1} - 1 ))" 1
  exit 1
fi
summary "${executed:-0}" 0
