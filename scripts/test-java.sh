#!/usr/bin/env bash
# Runs the JUnit tests on a real VM with -Xcheck:jni.
#
#   scripts/test-java.sh ABI BUILD_DIR      ABI: x86_64, i386 or armhf
#
# BUILD_DIR is a CMake build of that ABI (cmake -S . -B BUILD_DIR && cmake --build BUILD_DIR; for
# i386 and armhf add -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-ABI.cmake). The Java sources are
# compiled with the amd64 JDK into jars in BUILD_DIR/java/jars, or taken from the jars of an
# earlier run (GLESRENDER_JAVA_JARS=DIR: class files serve every VM); the tests run on the VM of
# the ABI (armhf's under qemu-arm, drawing with Mesa's softpipe: llvmpipe does not run there), loading
# BUILD_DIR/native/libglesrender.so and BUILD_DIR/host/libglesrenderhost.so. Every *.java under
# java/test is compiled and every test class in it runs. Starts Xvfb when DISPLAY is unset. Fails
# on a test failure, a mismatch between the Java natives and native/gles_jni.h, and any JNI
# warning of the VM. Only some test classes: GLESRENDER_JAVA_TESTS="glestest.A glestest.B" (fully
# qualified names). Extra VM options: GLESRENDER_JAVA_OPTS; libraries to preload into the VM
# only: GLESRENDER_JAVA_PRELOAD (for the GL/EGL interposer name libEGL.so.1 and libGLESv1_CM.so.1
# after it, or its dlsym(RTLD_NEXT) finds nothing: the VM loads them later, out of global scope).
set -uo pipefail

usage() { echo "usage: $0 x86_64|i386|armhf BUILD_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
ABI=$1
BUILD=$(cd "$2" 2>/dev/null && pwd) || { echo "test-java: no build directory $2" >&2; exit 2; }
ROOT=$(cd "$(dirname "$0")/.." && pwd)

JDK_AMD64=/usr/lib/jvm/java-17-openjdk-amd64
# The VM's command: an emulated VM gets the guest's environment through qemu's -E, as a
# preload given to qemu itself would be loaded into the emulator.
EMULATOR=()
case "$ABI" in
  x86_64) JAVA_HOME_ABI=$JDK_AMD64 ;;
  i386) JAVA_HOME_ABI=/usr/lib/jvm/java-17-openjdk-i386 ;;
  armhf) JAVA_HOME_ABI=/usr/lib/jvm/java-17-openjdk-armhf EMULATOR=(qemu-arm)
         export GALLIUM_DRIVER=softpipe ;;
  *) usage ;;
esac
JAVA=$JAVA_HOME_ABI/bin/java
JAVAC=$JDK_AMD64/bin/javac
JAR=$JDK_AMD64/bin/jar
JUNIT=/usr/share/java/junit-platform-console-standalone.jar
LIB=$BUILD/native/libglesrender.so
HOSTLIB=$BUILD/host/libglesrenderhost.so
for f in "$JAVA" "$JAVAC" "$JAR" "$JUNIT" "$LIB" "$HOSTLIB" ${EMULATOR[@]:+"$(command -v "${EMULATOR[0]}")"}; do
  [ -e "$f" ] || { echo "test-java: missing $f (install the dependencies and build first)" >&2; exit 2; }
done

OUT=$BUILD/java
rm -rf "$OUT/junit-reports"
mkdir -p "$OUT"

# The toolkit's classes patch java.desktop, so that the one that loads the library is a boot
# class and the boot loader binds all their natives. Packages that the patch adds (com.kovel...)
# are exported to the class path, where the tests and the host live.
module_opts() {
  MODULE_OPTS=(--patch-module java.desktop="$1")
  while read -r pkg; do
    MODULE_OPTS+=(--add-exports "java.desktop/$pkg=ALL-UNNAMED")
  done < <("$JAR" --list --file "$1" | grep '\.class$' | sed -E 's#/[^/]*$##; s#/#.#g' \
             | grep -v '^java\.awt$' | sort -u)
}

# Compiles java/src, java/host, java/test and the showcase with the amd64 JDK into jars (in DIR),
# which every VM runs: the emulated one cannot list directories on this file system (see below).
compile() {
  local jars=$1 classes=$OUT/classes
  rm -rf "$classes" "$OUT/jni" "$jars"
  mkdir -p "$classes/patch" "$classes/host" "$classes/test" "$jars"
  echo "=== test-java: compiling"
  mapfile -t PATCH_SOURCES < <(find "$ROOT/java/src" -name '*.java' | sort)
  mapfile -t HOST_SOURCES < <(find "$ROOT/java/host" -name '*.java' | sort)
  # The showcase (java/demo/src) is compiled with the tests, which run it against its references.
  mapfile -t TEST_SOURCES < <(find "$ROOT/java/test" "$ROOT/java/demo/src" -name '*.java' | sort)
  "$JAVAC" -Xlint:all -Werror -XDignore.symbol.file --patch-module java.desktop="$ROOT/java/src" \
    -d "$classes/patch" -h "$OUT/jni" "${PATCH_SOURCES[@]}" \
    || { echo "test-java: FAILED: compiling java/src"; exit 1; }
  "$JAR" --create --file "$jars/patch.jar" -C "$classes/patch" .
  module_opts "$jars/patch.jar"
  "$JAVAC" -Xlint:all -Werror "${MODULE_OPTS[@]}" -d "$classes/host" "${HOST_SOURCES[@]}" \
    || { echo "test-java: FAILED: compiling java/host"; exit 1; }
  "$JAVAC" -Xlint:all,-processing -Werror "${MODULE_OPTS[@]}" -cp "$JUNIT:$classes/host" \
    -d "$classes/test" "${TEST_SOURCES[@]}" || { echo "test-java: FAILED: compiling java/test"; exit 1; }
  "$JAR" --create --file "$jars/host.jar" -C "$classes/host" .
  "$JAR" --create --file "$jars/test.jar" -C "$classes/test" .

  # The Java declarations and the library's must agree. C++ refuses two declarations of one C
  # function with different parameters, so one translation unit with both catches a changed
  # list; the name lists catch a native declared on one side only.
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
}

# The class files do not depend on the ABI: a run of every ABI compiles them once and hands the
# jars to the others.
if [ -n "${GLESRENDER_JAVA_JARS:-}" ]; then
  JARS=$(cd "$GLESRENDER_JAVA_JARS" 2>/dev/null && pwd) \
    || { echo "test-java: no directory $GLESRENDER_JAVA_JARS (GLESRENDER_JAVA_JARS)" >&2; exit 2; }
  for j in patch host test; do
    [ -f "$JARS/$j.jar" ] || { echo "test-java: missing $JARS/$j.jar (GLESRENDER_JAVA_JARS)" >&2; exit 2; }
  done
  echo "=== test-java: the classes of $JARS"
  module_opts "$JARS/patch.jar"
else
  JARS=$OUT/jars
  compile "$JARS"
fi

# Our own X server, stopped on the way out, unless the caller has a display.
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
start_xvfb test-java "$OUT"

# A headless VM (no X11 toolkit library) says so to AWT, so that the tests that need windows of
# AWT's own can skip with that reason; the library's windows come from the host library.
VM_OPTS=()
[ -e "$JAVA_HOME_ABI/lib/libawt_xawt.so" ] || VM_OPTS+=(-Djava.awt.headless=true)
# The emulated 32-bit VM runs on a 64-bit kernel, whose ext4 hands it 64-bit directory offsets
# that a 32-bit readdir cannot hold: listing a directory there fails (File.list gives an empty
# list, Files.list an EOVERFLOW). Hence the jars; its temporary files go to a tmpfs.
VM_TMP=""
if [ ${#EMULATOR[@]} -gt 0 ]; then
  # Sized from the host's memory, the heap's reservation would leave too little of the 32-bit
  # address space for softpipe's contexts (tens of MiB each; a test class opens one screen).
  VM_OPTS+=(-Xmx256m)
fi
if [ ${#EMULATOR[@]} -gt 0 ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  VM_TMP=$(mktemp -d /dev/shm/glesrender-java.XXXXXX)
  VM_OPTS+=("-Djava.io.tmpdir=$VM_TMP")
fi
trap 'stop_xvfb; [ -z "$VM_TMP" ] || rm -rf "$VM_TMP"' EXIT
PRELOAD=()
if [ -n "${GLESRENDER_JAVA_PRELOAD:-}" ]; then
  if [ ${#EMULATOR[@]} -gt 0 ]; then EMULATOR+=(-E "LD_PRELOAD=$GLESRENDER_JAVA_PRELOAD")
  else PRELOAD=("LD_PRELOAD=$GLESRENDER_JAVA_PRELOAD"); fi
fi

echo "=== test-java: JUnit on ${EMULATOR[*]:+${EMULATOR[*]} }$JAVA (DISPLAY=$DISPLAY${GALLIUM_DRIVER:+, GALLIUM_DRIVER=$GALLIUM_DRIVER})"
LOG=$OUT/junit.log
: >"$LOG"
# One VM for the whole suite, or, on the emulated 32-bit VM, one for every few test classes: a
# softpipe context takes about 150 MiB of address space, a test class opens a screen (a context)
# or two, and 32 bits hold about 17. The classes are those JUnit's scan would find.
run_junit() {
  local reports=$1; shift
  # shellcheck disable=SC2086
  env "${PRELOAD[@]}" ${EMULATOR[@]:+"${EMULATOR[@]}"} \
    "$JAVA" -Xcheck:jni "${VM_OPTS[@]}" ${GLESRENDER_JAVA_OPTS:-} "${MODULE_OPTS[@]}" \
    -Dglesrender.library="$LIB" -Dglesrender.host.library="$HOSTLIB" \
    -Dglesrender.source.dir="$ROOT" -Dglesrender.test.out="$OUT" \
    -cp "$JUNIT:$JARS/host.jar:$JARS/test.jar" org.junit.platform.console.ConsoleLauncher \
    --disable-banner --disable-ansi-colors --details=tree --reports-dir="$reports" "$@" 2>&1 \
    | tee -a "$LOG"
  return "${PIPESTATUS[0]}"
}
status=0
if [ -n "${GLESRENDER_JAVA_TESTS:-}" ]; then
  SELECT=()
  for c in $GLESRENDER_JAVA_TESTS; do SELECT+=(--select-class "$c"); done
  run_junit "$OUT/junit-reports" --fail-if-no-tests "${SELECT[@]}" || status=$?
elif [ ${#EMULATOR[@]} -eq 0 ]; then
  run_junit "$OUT/junit-reports" --fail-if-no-tests --scan-classpath "$JARS/test.jar" || status=$?
else
  # Top-level classes of the names JUnit scans for that name JUnit (themselves or their nested
  # classes), so that no VM is started for a helper such as TestScreen.
  listing=$(mktemp -d)
  (cd "$listing" && "$JAR" xf "$JARS/test.jar")
  CLASSES_FOUND=()
  while read -r f; do
    grep -q 'org/junit/' "$listing/$f" "$listing/${f%.class}"\$*.class 2>/dev/null \
      && CLASSES_FOUND+=("$(sed 's#\.class$##; s#/#.#g' <<<"$f")")
  done < <(cd "$listing" && find . -name '*.class' ! -name '*$*' -printf '%P\n' | sort \
             | grep -E '(^|/)(Test[^/]*|[^/]*Tests?)\.class$')
  rm -rf "$listing"
  GROUP=6
  for ((i = 0; i < ${#CLASSES_FOUND[@]}; i += GROUP)); do
    SELECT=()
    for c in "${CLASSES_FOUND[@]:i:GROUP}"; do SELECT+=(--select-class "$c"); done
    echo "=== test-java: VM $((i / GROUP + 1)): ${CLASSES_FOUND[*]:i:GROUP}" | tee -a "$LOG"
    run_junit "$OUT/junit-reports/vm$((i / GROUP + 1))" "${SELECT[@]}" || status=$?
  done
  # The counts of all the VMs, in the console's own format, last (the test command reads them).
  echo "=== test-java: all VMs"
  for what in 'containers found' 'containers skipped' 'containers aborted' 'containers failed' \
              'tests found' 'tests skipped' 'tests aborted' 'tests successful' 'tests failed'; do
    n=$(sed -n -E "s/^\[ *([0-9]+) $what *\]$/\1/p" "$LOG" | awk '{ n += $1 } END { print n + 0 }')
    printf '[%10d %-21s ]\n' "$n" "$what"
  done | tee -a "$LOG.total"
  cat "$LOG.total" >>"$LOG"; rm -f "$LOG.total"
  grep -q '^\[ *[1-9][0-9]* tests found' <(tail -9 "$LOG") || { echo "test-java: FAILED: no tests found"; status=1; }
fi

# -Xcheck:jni reports a misuse and carries on; the run must fail anyway. Reports from the JDK's
# own font natives are left out: its FreeType glyph scaler and its text layout engine
# (sun.font.FreetypeFontScaler, sun.font.SunLayoutEngine, reached whenever Java2D draws text) call
# back into Java without checking for exceptions.
jni_problems() {
  awk '/WARNING in native method|FATAL ERROR|^WARNING: JNI local refs/ {
         header = $0; frame = ""; getline frame
         if (header ~ /WARNING in native method/ && frame ~ /^[ \t]*at sun\.font\.[A-Za-z]+\.[A-Za-z]+\(java\.desktop@[^ ]*\/Native Method\)/) next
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
