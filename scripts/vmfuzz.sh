#!/usr/bin/env bash
# The fuzz on a real VM: java/fuzz/glesvmfuzz/VmFuzz.java, one VM per seed with -Xcheck:jni, each
# making random calls of every native of the toolkit's classes and of the host's image producer
# with hostile arguments (handles of 0 or of the wrong target, negative and huge sizes and counts,
# NaN and infinite floats, images with sides far beyond GL's largest texture, off-screen targets,
# canvases, transforms), then drawing a known fill and image on the screen and on an off-screen
# target and comparing every pixel read back with the colours expected. Seeds run one after
# another until the time is up (each one started before then runs to its end).
#
#   scripts/vmfuzz.sh [SECONDS]      60 by default
#
# VMFUZZ_BUILD names an x86_64 build directory to use (with the host library); without it the
# library and the host library are built in build/rely-vmfuzz. VMFUZZ_ABI=i386 runs the i386 VM
# instead (VMFUZZ_BUILD must then be an i386 build). VMFUZZ_SEED is the first seed (by default
# one taken from the clock, printed); VMFUZZ_CALLS the calls per seed (1500). Starts Xvfb when
# DISPLAY is unset. A seed fails on a crash or a hang of its VM, a "WARNING in native method" or
# "FATAL ERROR" line of -Xcheck:jni, or a wrong pixel; its log stays in BUILD/vmfuzz/ and the line
# that names it shows the command to run it again. Ends with "vmfuzz: N passed, M failed", one
# count per seed.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_TO_RUN=${1:-60}
BUILD=${VMFUZZ_BUILD:-$ROOT/build/rely-vmfuzz}
mkdir -p "$BUILD" && BUILD=$(cd "$BUILD" && pwd)
JOBS=${JOBS:-$(nproc)}
ABI=${VMFUZZ_ABI:-x86_64}
JDK=/usr/lib/jvm/java-17-openjdk-amd64
case "$ABI" in
  x86_64) JAVA=$JDK/bin/java ;;
  i386) JAVA=/usr/lib/jvm/java-17-openjdk-i386/bin/java ;;
  *) echo "vmfuzz: VMFUZZ_ABI must be x86_64 or i386" >&2; exit 2 ;;
esac
CALLS=${VMFUZZ_CALLS:-1500}
OUT=$BUILD/vmfuzz

fail() { echo "vmfuzz: $1"; echo "vmfuzz: 0 passed, 1 failed"; exit 1; }
case "$SECONDS_TO_RUN" in ''|*[!0-9]*) fail "SECONDS must be a whole number, not '$SECONDS_TO_RUN'" ;; esac

. "$(dirname "${BASH_SOURCE[0]}")/java-classes.sh"
[ -n "${VMFUZZ_BUILD:-}" ] || build_libraries "$BUILD" vmfuzz
LIB=$BUILD/native/libglesrender.so
HOSTLIB=$BUILD/host/libglesrenderhost.so
for f in "$LIB" "$HOSTLIB" "$JDK/bin/javac" "$JAVA"; do [ -e "$f" ] || fail "missing $f"; done

rm -rf "$OUT"
mkdir -p "$OUT" "$OUT/seeds"

compile_java_classes "$OUT" fuzz "$ROOT/java/fuzz"

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb vmfuzz "$OUT"

FIRST=${VMFUZZ_SEED:-$(date +%s)}
case "$FIRST" in ''|*[!0-9]*) fail "VMFUZZ_SEED must be a whole number" ;; esac
VM=("$JAVA" -Xcheck:jni -Xmx256m -XX:+UseSerialGC -XX:-CreateCoredumpOnCrash
    "-XX:ErrorFile=$OUT/seeds/hs_err_%p.log" "${MODULE_OPTS[@]}"
    -Dglesrender.library="$LIB" -Dglesrender.host.library="$HOSTLIB"
    -cp "$OUT/classes/host:$OUT/classes/fuzz" glesvmfuzz.VmFuzz)
echo "=== vmfuzz: seeds from $FIRST, $CALLS calls each, for $SECONDS_TO_RUN s on $JAVA (DISPLAY=$DISPLAY)"

passed=0 failed=0 seed=$FIRST
start=$SECONDS
while [ $((SECONDS - start)) -lt "$SECONDS_TO_RUN" ] || [ $((passed + failed)) -eq 0 ]; do
  log=$OUT/seeds/$seed.log
  # The library's many messages go to the log only; so does the shell's note of a VM killed by a
  # signal.
  ( timeout -k 10 120 "${VM[@]}" "$seed" "$CALLS" >"$log" 2>&1; exit $? ) 2>/dev/null
  status=$?
  why=""
  if grep -E -q 'WARNING in native method|FATAL ERROR|^WARNING: JNI local refs' "$log"; then
    why="the VM reported JNI problems: $(grep -E -m1 'WARNING in native method|FATAL ERROR|^WARNING: JNI local refs' "$log")"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    why="the VM hung (stopped after 120 s)"
  elif [ "$status" -ne 0 ]; then
    why=$(grep -m1 "^vmfuzz: seed $seed: " "$log" || true)
    [ -n "$why" ] || why="the VM exited with status $status: $(grep -E -m1 'SIG[A-Z]+|stack smashing|Aborted|Exception in thread' "$log" || tail -1 "$log")"
  elif ! grep -q "^vmfuzz: seed $seed: ok" "$log"; then
    why="the seed did not finish"
  fi
  if [ -z "$why" ]; then
    passed=$((passed + 1))
    rm -f "$log"
  else
    failed=$((failed + 1))
    echo "vmfuzz: seed $seed FAILED: $why"
    echo "vmfuzz:   log $log; again: VMFUZZ_SEED=$seed VMFUZZ_BUILD=$BUILD${VMFUZZ_ABI:+ VMFUZZ_ABI=$ABI} bash scripts/vmfuzz.sh 0"
  fi
  seed=$((seed + 1))
done
echo "vmfuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
