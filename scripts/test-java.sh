#!/usr/bin/env bash
# Runs the JUnit tests on a real VM with -Xcheck:jni.
#
#   scripts/test-java.sh ABI BUILD_DIR      ABI: x86_64 or i386
#
# BUILD_DIR is a CMake build of that ABI (cmake -S . -B BUILD_DIR && cmake --build BUILD_DIR; for
# i386 add -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake). The Java sources are compiled with
# the amd64 JDK into BUILD_DIR/java; the tests run on the VM of the ABI, loading
# BUILD_DIR/native/libglesrender.so and BUILD_DIR/host/libglesrenderhost.so. Every *.java under
# java/test is compiled and every test class in it runs. Starts Xvfb when DISPLAY is unset. Fails
# on a test failure, a mismatch between the Java natives and native/gles_jni.h, and any JNI
# warning of the VM. Extra VM options: GLESRENDER_JAVA_OPTS; libraries to preload into the VM
# only: GLESRENDER_JAVA_PRELOAD (for the GL/EGL interposer name libEGL.so.1 and libGLESv1_CM.so.1
# after it, or its dlsym(RTLD_NEXT) finds nothing: the VM loads them later, out of global scope).
set -uo pipefail

usage() { echo "usage: $0 x86_64|i386 BUILD_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
ABI=$1
BUILD=$(cd "$2" 2>/dev/null && pwd) || { echo "test-java: no build directory $2" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)

JDK_AMD64=/usr/lib/jvm/java-17-openjdk-amd64
case "$ABI" in
  x86_64) JAVA=$JDK_AMD64/bin/java ;;
  i386) JAVA=/usr/lib/jvm/java-17-openjdk-i386/bin/java ;;
  *) usage ;;
esac
JAVAC=$JDK_AMD64/bin/javac
JUNIT=/usr/share/java/junit-platform-console-standalone.jar
LIB=$BUILD/native/libglesrender.so
HOSTLIB=$BUILD/host/libglesrenderhost.so
for f in "$JAVA" "$JAVAC" "$JUNIT" "$LIB" "$HOSTLIB"; do
  [ -e "$f" ] || { echo "test-java: missing $f (install the dependencies and build first)" >&2; exit 2; }
done

OUT=$BUILD/java
CLASSES=$OUT/classes
rm -rf "$CLASSES" "$OUT/jni" "$OUT/junit-reports"
mkdir -p "$CLASSES/patch" "$CLASSES/host" "$CLASSES/test"

# The toolkit's classes patch java.desktop, so that the one that loads the library is a boot
# class and the boot loader binds all their natives. Packages that the patch adds (com.kovel...)
# are exported to the class path, where the tests and the host live.
echo "=== test-java: compiling"
mapfile -t PATCH_SOURCES < <(find "$ROOT/java/src" -name '*.java' | sort)
mapfile -t HOST_SOURCES < <(find "$ROOT/host/java" -name '*.java' | sort)
# The showcase (java/demo/src) is compiled with the tests, which run it against its references.
mapfile -t TEST_SOURCES < <(find "$ROOT/java/test" "$ROOT/java/demo/src" -name '*.java' | sort)
"$JAVAC" -Xlint:all -Werror -XDignore.symbol.file --patch-module java.desktop="$ROOT/java/src" \
  -d "$CLASSES/patch" \
  -h "$OUT/jni" "${PATCH_SOURCES[@]}" || { echo "test-java: FAILED: compiling java/src"; exit 1; }
MODULE_OPTS=(--patch-module java.desktop="$CLASSES/patch")
while read -r pkg; do
  MODULE_OPTS+=(--add-exports "java.desktop/$pkg=ALL-UNNAMED")
done < <(cd "$CLASSES/patch" && find . -name '*.class' -printf '%h\n' | sed 's#^\./##; s#/#.#g' \
           | grep -v '^java\.awt$' | sort -u)
"$JAVAC" -Xlint:all -Werror "${MODULE_OPTS[@]}" -d "$CLASSES/host" "${HOST_SOURCES[@]}" \
  || { echo "test-java: FAILED: compiling host/java"; exit 1; }
"$JAVAC" -Xlint:all,-processing -Werror "${MODULE_OPTS[@]}" -cp "$JUNIT:$CLASSES/host" \
  -d "$CLASSES/test" "${TEST_SOURCES[@]}" || { echo "test-java: FAILED: compiling java/test"; exit 1; }

# The Java declarations and the library's must agree. C++ refuses two declarations of one C
# function with different parameters, so one translation unit with both catches a changed list;
# the name lists catch a native declared on one side only.
echo "=== test-java: checking the natives against native/gles_jni.h"
{
  echo '#include "gles_jni.h"'
  for h in "$OUT"/jni/*.h; do echo "#include \"$h\""; done
} >"$OUT/jni/check_natives.cpp"
if ! c++ -fsyntax-only -I"$ROOT/native/include" -I"$ROOT/native" -I"$JDK_AMD64/include" \
     -I"$JDK_AMD64/include/linux" "$OUT/jni/check_natives.cpp"; then
  echo "test-java: FAILED: a Java native's parameter list differs from native/gles_jni.h"
  exit 1
fi
if ! diff <(grep -ho 'Java_[A-Za-z0-9_]*' "$OUT"/jni/*.h | sort -u) \
          <(grep -o 'Java_[A-Za-z0-9_]*' "$ROOT/native/gles_jni.h" | sort -u); then
  echo "test-java: FAILED: natives declared on one side only (< Java, > native/gles_jni.h)"
  exit 1
fi

# Our own X server, stopped on the way out, unless the caller has a display.
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb test-java "$OUT"

echo "=== test-java: JUnit on $JAVA (DISPLAY=$DISPLAY)"
LOG=$OUT/junit.log
# shellcheck disable=SC2086
env ${GLESRENDER_JAVA_PRELOAD:+"LD_PRELOAD=$GLESRENDER_JAVA_PRELOAD"} \
  "$JAVA" -Xcheck:jni ${GLESRENDER_JAVA_OPTS:-} "${MODULE_OPTS[@]}" \
  -Dglesrender.library="$LIB" -Dglesrender.host.library="$HOSTLIB" \
  -Dglesrender.source.dir="$ROOT" -Dglesrender.test.out="$OUT" \
  -cp "$JUNIT:$CLASSES/host:$CLASSES/test" org.junit.platform.console.ConsoleLauncher \
  --disable-banner --disable-ansi-colors --fail-if-no-tests --details=tree \
  --reports-dir="$OUT/junit-reports" --scan-classpath "$CLASSES/test" 2>&1 | tee "$LOG"
status=${PIPESTATUS[0]}

# -Xcheck:jni reports a misuse and carries on; the run must fail anyway. One report is the JDK's
# own and left out: its FreeType glyph scaler (sun.font.FreetypeFontScaler's natives, reached
# whenever Java2D draws text) calls back into Java without checking for exceptions.
jni_problems() {
  awk '/WARNING in native method|FATAL ERROR|^WARNING: JNI local refs/ {
         header = $0; frame = ""; getline frame
         if (header ~ /WARNING in native method/ && frame ~ /^[ \t]*at sun\.font\.FreetypeFontScaler\./) next
         print header; print frame }' "$LOG"
}
if [ -n "$(jni_problems)" ]; then
  echo "test-java: FAILED: the VM reported JNI problems:"
  jni_problems | head -40
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "test-java: FAILED: JUnit exited with $status"
  exit 1
fi
echo "test-java: $ABI passed"
