#!/usr/bin/env bash
# The test command: installs what is missing from Debian's packages, then configures, builds and
# tests every ABI this machine can build (x86_64, x86_64 with AddressSanitizer and
# UndefinedBehaviorSanitizer, i386, armhf under qemu-arm), runs the real-VM tests on the amd64 and
# i386 JDKs, and ends with one summary line per ABI and a total.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT=${GLESRENDER_TEST_OUT:-$ROOT/build/test-all}
JOBS=${JOBS:-$(nproc)}

bash scripts/install-deps.sh || { echo "test-all: installing dependencies failed"; exit 1; }
mkdir -p "$OUT"

# One X server for the whole run, unless the caller has a display.
XVFB_PID=""
if [ -z "${DISPLAY:-}" ]; then
  exec 3< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>"$OUT/xvfb.log")
  read -r -t 30 dpy <&3 || { echo "test-all: Xvfb did not start"; exit 1; }
  XVFB_PID=$(pgrep -n -x Xvfb)
  export DISPLAY=":$dpy"
  trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null' EXIT
fi

declare -a SUMMARY=()
TOTAL_PASSED=0
TOTAL_FAILED=0

# Counts one ABI's results: every ctest entry that wrote a gtest XML report counts its test cases;
# any other entry (a script test, or a program that crashed before writing its report) counts as
# one. A JUnit console log adds its own counts.
summarise() {
  local label=$1 dir=$2 ctest_log=$3 junit_log=${4:-} extra_failed=${5:-0}
  local passed=0 failed=0 t f name status
  while read -r name status; do
    local x="$dir/gtest-xml/$name.xml"
    if [ -f "$x" ]; then
      t=$(grep -m1 -o '<testsuites [^>]*' "$x" | grep -o ' tests="[0-9]*"' | grep -o '[0-9]*')
      f=$(grep -m1 -o '<testsuites [^>]*' "$x" | grep -o ' failures="[0-9]*"' | grep -o '[0-9]*')
      passed=$((passed + ${t:-0} - ${f:-0}))
      failed=$((failed + ${f:-0}))
      # A program that failed without a failing case (leak report, exit code) fails once more.
      [ "$status" != Passed ] && [ "${f:-0}" -eq 0 ] && failed=$((failed + 1))
    elif [ "$status" = Passed ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done < <(sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *(\*\*\*)?([A-Za-z]+).*/\1 \3/p' "$ctest_log" 2>/dev/null)
  if [ -n "$junit_log" ] && [ -f "$junit_log" ]; then
    t=$(grep -o '\[ *[0-9]* tests successful *\]' "$junit_log" | grep -o '[0-9]*' | tail -1)
    f=$(grep -o '\[ *[0-9]* tests failed *\]' "$junit_log" | grep -o '[0-9]*' | tail -1)
    passed=$((passed + ${t:-0}))
    failed=$((failed + ${f:-0}))
  fi
  failed=$((failed + extra_failed))
  SUMMARY+=("$label: $passed passed, $failed failed")
  TOTAL_PASSED=$((TOTAL_PASSED + passed))
  TOTAL_FAILED=$((TOTAL_FAILED + failed))
}

run_abi() {
  local abi=$1; shift
  local dir="$OUT/$abi" problems=0
  echo "=== $abi: configure and build"
  rm -rf "$dir/gtest-xml"
  if ! cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1; then
    tail -20 "$dir.configure.log"; summarise "$abi" "$dir" /dev/null "" 1; return
  fi
  if ! cmake --build "$dir" -j "$JOBS" >"$dir.build.log" 2>&1; then
    grep -E -A5 'error|Error' "$dir.build.log" | head -40; summarise "$abi" "$dir" /dev/null "" 1; return
  fi
  echo "=== $abi: tests"
  mkdir -p "$dir/gtest-xml"
  GTEST_OUTPUT="xml:$dir/gtest-xml/" ctest --test-dir "$dir" -j "$JOBS" --output-on-failure \
    >"$dir.ctest.log" 2>&1 || problems=1
  grep -E '^ *[0-9]+/[0-9]+ Test|tests passed' "$dir.ctest.log" | tail -40
  [ "$problems" -eq 0 ] || grep -E -B2 -A25 '\[  FAILED  \]|Failure$|ERROR: |runtime error' "$dir.ctest.log" | head -120
  local crashed=0
  local junit_log=""
  if [ -n "${JAVA_ABI:-}" ] && [ -x "$ROOT/scripts/test-java.sh" ]; then
    echo "=== $abi: real VM"
    junit_log="$dir.junit.log"
    if ! bash "$ROOT/scripts/test-java.sh" "$JAVA_ABI" "$dir" >"$junit_log" 2>&1; then
      tail -40 "$junit_log"
      # A failing run whose JUnit summary shows no failure (a VM warning, a crash) fails once.
      local junit_failed
      junit_failed=$(grep -o '\[ *[0-9]* tests failed *\]' "$junit_log" | grep -o '[0-9]*' | tail -1)
      [ "${junit_failed:-0}" -gt 0 ] || crashed=$((crashed + 1))
    fi
  fi
  summarise "$abi" "$dir" "$dir.ctest.log" "$junit_log" "$crashed"
}

JAVA_ABI=x86_64 run_abi x86_64
JAVA_ABI="" run_abi x86_64-sanitizers -DGLESRENDER_SANITIZE=ON
JAVA_ABI=i386 run_abi i386 -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake"
JAVA_ABI="" run_abi armhf -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake"

# Reliability steps, each a script of its own that ends with its summary line: a short fuzz run
# (the kept corpus, then new inputs), the x86_64 build's C++ test programs under valgrind's
# memcheck, and a short soak on the amd64 VM.
run_step() {
  local label=$1; shift
  local log="$OUT/$label.log" line
  echo "=== $label"
  "$@" >"$log" 2>&1
  line=$(grep -E "^$label: [0-9]+ passed, [0-9]+ failed$" "$log" | tail -1)
  [ -n "$line" ] || line="$label: 0 passed, 1 failed"
  [[ "$line" == *" 0 failed" ]] || tail -30 "$log"
  local p f
  p=$(sed -E 's/.*: ([0-9]+) passed.*/\1/' <<<"$line")
  f=$(sed -E 's/.*, ([0-9]+) failed$/\1/' <<<"$line")
  SUMMARY+=("$line")
  TOTAL_PASSED=$((TOTAL_PASSED + p))
  TOTAL_FAILED=$((TOTAL_FAILED + f))
}
run_step fuzz env FUZZ_BUILD="$OUT/fuzz" bash scripts/fuzz.sh "${GLESRENDER_FUZZ_SECONDS:-45}"
run_step memcheck bash scripts/memcheck.sh "$OUT/x86_64"
run_step soak env SOAK_BUILD="$OUT/x86_64" bash scripts/soak.sh "${GLESRENDER_SOAK_FRAMES:-3000}"

echo
echo "=== summary"
for line in "${SUMMARY[@]}"; do echo "$line"; done
echo "$TOTAL_PASSED passed, $TOTAL_FAILED failed"
[ "$TOTAL_FAILED" -eq 0 ] && [ "$TOTAL_PASSED" -gt 0 ]
