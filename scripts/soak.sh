#!/usr/bin/env bash
# The soak: java/soak/glessoak/Soak.java on the amd64 VM (with -Xcheck:jni) for FRAMES frames of a
# mixed scene through the toolkit's classes, images made and given up every frame through the
# host's protocol, and a texture cache budget smaller than one frame needs. It prints resident
# memory, JNI global references and GL textures at the start, after the warm-up and at the end,
# and how many images were made, scheduled, disposed of and freed; it fails on growth, on an image
# not freed exactly once, on a crash and on any JNI warning of the VM.
#
#   scripts/soak.sh [FRAMES]      100000 by default
#
# SOAK_BUILD names an x86_64 build directory to use (with the host library); without it the
# library and the host library are built in build/rely-soak. Starts Xvfb when DISPLAY is unset.
# Ends with "soak: N passed, N failed", one count per check.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
FRAMES=${1:-100000}
BUILD=${SOAK_BUILD:-$ROOT/build/rely-soak}
mkdir -p "$BUILD" && BUILD=$(cd "$BUILD" && pwd)
JOBS=${JOBS:-$(nproc)}
JDK=/usr/lib/jvm/java-17-openjdk-amd64
OUT=$BUILD/soak

fail() { echo "soak: $1"; echo "soak: 0 passed, 1 failed"; exit 1; }

. "$(dirname "${BASH_SOURCE[0]}")/java-classes.sh"
[ -n "${SOAK_BUILD:-}" ] || build_libraries "$BUILD" soak
LIB=$BUILD/native/libglesrender.so
HOSTLIB=$BUILD/host/libglesrenderhost.so
for f in "$LIB" "$HOSTLIB" "$JDK/bin/java"; do [ -e "$f" ] || fail "missing $f"; done

rm -rf "$OUT"
mkdir -p "$OUT"

# The soak's own natives, and the free counter that is preloaded into the VM.
c++ -std=c++17 -O2 -g -shared -fPIC -Wall -Wextra -o "$OUT/libglesrendersoak.so" \
  "$ROOT/java/soak/soak_native.cpp" -I"$ROOT/native/include" -I"$JDK/include" \
  -I"$JDK/include/linux" -L"$BUILD/native" -lglesrender -lGLESv1_CM -ldl \
  -Wl,-rpath,"$BUILD/native" || fail "compiling soak_native.cpp failed"
c++ -std=c++17 -O2 -g -shared -fPIC -Wall -Wextra -o "$OUT/libsoakfree.so" \
  "$ROOT/java/soak/soak_free.cpp" || fail "compiling soak_free.cpp failed"

compile_java_classes "$OUT" soak "$ROOT/java/soak"

. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb soak "$OUT"

# A heap of fixed size, touched at the start, so that resident memory shows native growth rather
# than the VM's heap finding its size. The library's many messages go to the log only.
echo "=== soak: $FRAMES frames on $JDK/bin/java (DISPLAY=$DISPLAY)"
LOG=$OUT/soak.log
LD_PRELOAD="$OUT/libsoakfree.so" "$JDK/bin/java" -Xcheck:jni -Xms64m -Xmx64m -XX:+AlwaysPreTouch \
  -XX:+UseSerialGC "${MODULE_OPTS[@]}" -Dglesrender.library="$LIB" \
  -Dglesrender.host.library="$HOSTLIB" -Dglessoak.library="$OUT/libglesrendersoak.so" \
  -cp "$OUT/classes/host:$OUT/classes/soak" glessoak.Soak "$FRAMES" >"$LOG" 2>&1
status=$?
grep -E '^soak: [0-9]+ frames|^soak: (resident|JNI|GL|texture|images)|^soak: check' "$LOG"

passed=$(grep -c '^soak: check .*: ok$' "$LOG")
failed=$(grep -c '^soak: check .*: FAILED$' "$LOG")
if grep -E 'WARNING in native method|FATAL ERROR|^WARNING: JNI local refs' "$LOG" >/dev/null; then
  echo "soak: the VM reported JNI problems:"
  grep -E -A3 'WARNING in native method|FATAL ERROR|^WARNING: JNI local refs' "$LOG" | head -20
  failed=$((failed + 1))
fi
if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
  echo "soak: the VM exited with status $status (see $LOG):"
  tail -20 "$LOG"
  failed=$((failed + 1))
fi
echo "soak: $passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
