#!/usr/bin/env bash
# The test command: installs what is missing from Debian's packages, then configures, builds and
# tests every ABI this machine can build (x86_64, x86_64 with AddressSanitizer and
# UndefinedBehaviorSanitizer, i386, armhf under qemu-arm), runs the real-VM tests on the amd64,
# i386 and armhf VMs (the classes compiled once, by the amd64 JDK), and ends with one summary line
# per ABI and a total. Skipped tests are counted apart from passed ones.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=${GLESRENDER_TEST_OUT:-$ROOT/build/test-all}
JOBS=${JOBS:-$(nproc)}

bash scripts/install-deps.sh || { echo "test-all: installing dependencies failed"; exit 1; }
mkdir -p "$OUT"

# One X server for the whole run, unless the caller has a display; only that one is stopped.
. "$ROOT/scripts/xvfb.sh"
start_xvfb test-all "$OUT"

declare -a SUMMARY=()
TOTAL_PASSED=0
TOTAL_FAILED=0
TOTAL_SKIPPED=0

# The attribute NAME of every element TAG in an XML file, summed (0 when there is none).
sum_attribute() {
  grep -o "<$1 [^>]*" "$3" | sed -n -E "s/.* $2=\"([0-9]+)\".*/\1/p" | awk '{ n += $1 } END { print n + 0 }'
}

# A count of the JUnit console's summary ("[   12 tests successful ]"), 0 when it is missing.
junit_count() {
  sed -n -E "s/^\[ *([0-9]+) $2 *\]$/\1/p" "$1" | tail -1 | awk '{ n = $1 } END { print n + 0 }'
}

# Adds one line to the summary and its counts to the total.
add_summary() {
  local label=$1 passed=$2 failed=$3 skipped=$4
  SUMMARY+=("$label: $passed passed, $failed failed, $skipped skipped")
  TOTAL_PASSED=$((TOTAL_PASSED + passed))
  TOTAL_FAILED=$((TOTAL_FAILED + failed))
  TOTAL_SKIPPED=$((TOTAL_SKIPPED + skipped))
}

# Wall-clock time of each step, for the report at the end.
declare -a TIMES=()
STEP_LABEL="" STEP_START=0
step() {
  local now=$SECONDS
  [ -z "$STEP_LABEL" ] || TIMES+=("$STEP_LABEL: $((now - STEP_START)) s")
  STEP_LABEL=$1 STEP_START=$now
  [ -z "$1" ] || echo "=== $1"
}

# Counts one ABI's C++ results: every ctest entry that wrote a gtest XML report counts its test
# cases (skipped and disabled ones apart); any other entry (a script test, or a program that
# crashed before writing its report) counts as one.
summarise() {
  local label=$1 dir=$2 ctest_log=$3 extra_failed=${4:-0}
  local passed=0 failed=0 skipped=0 t f s name status
  while read -r name status; do
    # The fixtures (the shared X server) are no tests; a failing one fails.
    [[ "$name" == fixture_* && "$status" == Passed ]] && continue
    local x="$dir/gtest-xml/$name.xml"
    if [ -f "$x" ]; then
      t=$(sum_attribute testsuites tests "$x")
      f=$(sum_attribute testsuites failures "$x")
      s=$(( $(sum_attribute testsuite skipped "$x") + $(sum_attribute testsuite disabled "$x") ))
      passed=$((passed + t - f - s))
      failed=$((failed + f))
      skipped=$((skipped + s))
      # A program that failed without a failing case (leak report, exit code) fails once more.
      [ "$status" != Passed ] && [ "$f" -eq 0 ] && failed=$((failed + 1))
    elif [ "$status" = Passed ]; then
      passed=$((passed + 1))
    elif [ "$status" = Skipped ]; then
      skipped=$((skipped + 1))
    else
      failed=$((failed + 1))
    fi
  done < <(sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\1 \3/p' "$ctest_log" 2>/dev/null)
  add_summary "$label" "$passed" $((failed + extra_failed)) "$skipped"
}

# Runs the JUnit suite on one ABI's VM against that ABI's build, with a summary line of its own:
# tests skipped or aborted by an assumption count as skipped, a class whose setup failed as one
# failure, and a failing run whose counts show no failure (a JNI warning, a crash) as one more.
# The first run compiles the classes; the later ones reuse its jars. With a swap mode named
# (replay), the on-screen targets are made to use it (GLESRENDER_SWAP_BEHAVIOUR).
JAVA_JARS=""
run_vm() {
  local vm=$1 dir=$2 mode=${3:-} label="$1 VM" log="$2.junit.log" failed
  [ -z "$mode" ] || { label="$vm VM ($mode)"; log="$dir.junit-$mode.log"; }
  step "$label: JUnit"
  if env GLESRENDER_JAVA_JARS="$JAVA_JARS" ${mode:+GLESRENDER_SWAP_BEHAVIOUR=$mode} \
       bash "$ROOT/scripts/test-java.sh" "$vm" "$dir" >"$log" 2>&1; then
    failed=0
  else
    tail -40 "$log"
    failed=$(( $(junit_count "$log" 'tests failed') + $(junit_count "$log" 'containers failed') ))
    [ "$failed" -gt 0 ] || failed=1
  fi
  [ -n "$JAVA_JARS" ] || { [ -f "$dir/java/jars/test.jar" ] && JAVA_JARS=$dir/java/jars; }
  add_summary "$label" "$(junit_count "$log" 'tests successful')" "$failed" \
    $(( $(junit_count "$log" 'tests skipped') + $(junit_count "$log" 'tests aborted')
        + $(junit_count "$log" 'containers skipped') + $(junit_count "$log" 'containers aborted') ))
}

# Builds and tests one ABI; with a VM named, runs the JUnit suite on it as well.
run_abi() {
  local abi=$1 vm=$2; shift 2
  local dir="$OUT/$abi" problems=0
  step "$abi: configure and build"
  rm -rf "$dir/gtest-xml"
  if ! cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1; then
    tail -20 "$dir.configure.log"; summarise "$abi" "$dir" /dev/null 1; return
  fi
  if ! cmake --build "$dir" -j "$JOBS" >"$dir.build.log" 2>&1; then
    grep -E -A5 'error|Error' "$dir.build.log" | head -40; summarise "$abi" "$dir" /dev/null 1; return
  fi
  step "$abi: tests"
  mkdir -p "$dir/gtest-xml"
  GTEST_OUTPUT="xml:$dir/gtest-xml/" ctest --test-dir "$dir" -j "$JOBS" --output-on-failure \
    >"$dir.ctest.log" 2>&1 || problems=1
  grep -E '^ *[0-9]+/[0-9]+ Test|tests passed' "$dir.ctest.log" | tail -40
  [ "$problems" -eq 0 ] || grep -E -B2 -A25 '\[  FAILED  \]|Failure$|ERROR: |runtime error' "$dir.ctest.log" | head -120
  summarise "$abi" "$dir" "$dir.ctest.log"
  [ -z "$vm" ] || run_vm "$vm" "$dir"
}

run_abi x86_64 x86_64
# The VM's tests once more with the screen replaying after each swap instead of keeping the buffer
# (the C++ tests of every ABI run in both modes).
run_vm x86_64 "$OUT/x86_64" replay
run_abi x86_64-sanitizers "" -DGLESRENDER_SANITIZE=ON
run_abi i386 i386 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake"
# The device's ABI: its VM under qemu-arm, drawing with softpipe.
run_abi armhf armhf -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake"

# Reliability steps, each a script of its own that ends with its summary line: a short fuzz run
# (the kept corpus, then new inputs), the x86_64 build's C++ test programs under valgrind's
# memcheck, and a short soak on the amd64 VM.
run_step() {
  local label=$1; shift
  local log="$OUT/$label.log" line
  step "$label"
  "$@" >"$log" 2>&1
  line=$(grep -E "^$label: [0-9]+ passed, [0-9]+ failed$" "$log" | tail -1)
  [ -n "$line" ] || line="$label: 0 passed, 1 failed"
  [[ "$line" == *" 0 failed" ]] || tail -30 "$log"
  add_summary "$label" "$(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$line")" \
    "$(sed -E 's/.*, ([0-9]+) failed$/\1/' <<<"$line")" 0
}
run_step fuzz env FUZZ_BUILD="$OUT/fuzz" bash scripts/fuzz.sh "${GLESRENDER_FUZZ_SECONDS:-45}"
run_step memcheck bash scripts/memcheck.sh "$OUT/x86_64"
run_step soak env SOAK_BUILD="$OUT/x86_64" bash scripts/soak.sh "${GLESRENDER_SOAK_FRAMES:-3000}"
run_step vmfuzz env VMFUZZ_BUILD="$OUT/x86_64" bash scripts/vmfuzz.sh "${GLESRENDER_VMFUZZ_SECONDS:-60}"
step ""

echo
echo "=== times (wall clock, JOBS=$JOBS, $(nproc) processors)"
for line in "${TIMES[@]}"; do echo "$line"; done
echo "total: $SECONDS s"
echo
echo "=== summary"
for line in "${SUMMARY[@]}"; do echo "$line"; done
echo "$TOTAL_PASSED passed, $TOTAL_FAILED failed, $TOTAL_SKIPPED skipped"
[ "$TOTAL_FAILED" -eq 0 ] && [ "$TOTAL_PASSED" -gt 0 ]
