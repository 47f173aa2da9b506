#!/usr/bin/env bash
# The demo command: installs what is missing from Debian's packages (only what the demo of the
# ABI needs), builds the library and the desktop host for x86_64 (build/demo; another ABI with
# --abi, in build/demo-ABI), compiles the toolkit's Java classes and the demo with the amd64 JDK,
# runs a scene (the showcase, or Swing through the toolkit's Graphics) on the VM of the ABI
# (armhf's under qemu-arm, with softpipe), and prints where its screenshot is. Without DISPLAY it
# draws on an Xvfb of its own, started and stopped here; with one, the window shows.
#
#   scripts/demo.sh [options]        (scripts/demo.sh --help lists them)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JDK=/usr/lib/jvm/java-17-openjdk-amd64

usage() {
  cat <<EOF
usage: scripts/demo.sh [options]

Builds and runs a scene, then prints the path of its screenshot (a PNG of the last frame).

  --scene NAME       showcase (default): every kind of drawing of the natives;
                     swing: a Swing form, table and tree under Metal, painted by Swing's own code
                     through the toolkit's Graphics (the table scrolls a row a frame), with the
                     same tree painted by Java2D written beside the screenshot (NAME-java2d.png)

  --size WxH         window size (default 800x480, the smallest; at most 4096 a side)
  --frames N         frames to draw, each flushed (default 30)
  --stencil          clip with the stencil buffer (default)
  --no-stencil       clip with the scissor box
  --output PATH      where the screenshot goes (default build/demo/SCENE.png)
  --verbose-cache    print the texture cache's messages
  --abi ABI          x86_64 (default, the amd64 VM), i386 (the i386 VM) or armhf (the armhf VM
                     under qemu-arm, drawing with softpipe; slower)
  --hold SECONDS     keep the window up after the last frame (default 5 on your display,
                     0 on the script's own Xvfb)
  --fps N            at most N frames a second (default 30 on your display, else no limit)
  -h, --help         this text

Without DISPLAY the scene draws on an Xvfb that this script starts and stops. Only what the
demo of the ABI needs is installed (scripts/install-deps.sh --demo ABI); the test command
installs the rest (the test tools and every ABI's tool chain).
EOF
}

fail() { echo "demo: $*" >&2; echo "demo: see scripts/demo.sh --help" >&2; exit 2; }

# Options are checked before anything is installed or built.
SIZE=800x480 FRAMES=30 STENCIL=--stencil OUTPUT="" VERBOSE="" HOLD="" FPS="" SCENE=showcase
ABI=x86_64
while [ $# -gt 0 ]; do
  opt=$1 value=""
  case "$opt" in
    --*=*) value=${opt#*=}; opt=${opt%%=*}; has_value=1 ;;
    *) has_value=0 ;;
  esac
  case "$opt" in
    -h|--help) usage; exit 0 ;;
    --stencil|--no-stencil) STENCIL=$opt ;;
    --verbose-cache) VERBOSE=$opt ;;
    --size|--frames|--output|--hold|--fps|--scene|--abi)
      if [ "$has_value" -eq 0 ]; then
        [ $# -ge 2 ] || fail "$opt needs a value"
        value=$2; shift
      fi
      case "$opt" in
        --size) SIZE=$value ;;
        --frames) FRAMES=$value ;;
        --output) OUTPUT=$value ;;
        --hold) HOLD=$value ;;
        --fps) FPS=$value ;;
        --scene) SCENE=$value ;;
        --abi) ABI=$value ;;
      esac ;;
    *) fail "unknown option $1" ;;
  esac
  shift
done

case "$SCENE" in
  showcase) MAIN=com.kovel.demo.Showcase SCENE_OPTS=(-Xcheck:jni) ;;
  # The Swing tree is painted without a window of AWT's own: the headless VM serves. Not under
  # -Xcheck:jni: the JDK's own FreeType scaler, which draws Java2D's text, makes it report a
  # JNI call of its own at every new glyph (the JUnit tests check the library under it).
  swing) MAIN=com.kovel.demo.SwingDemo SCENE_OPTS=(-Djava.awt.headless=true) ;;
  *) fail "--scene $SCENE: expected showcase or swing" ;;
esac
# The VM of each ABI; the emulated one draws with softpipe, as llvmpipe does not run under qemu-arm.
EMULATOR=() CMAKE_ABI=()
case "$ABI" in
  x86_64) BUILD=$ROOT/build/demo JAVA_HOME_ABI=$JDK ;;
  i386) BUILD=$ROOT/build/demo-i386 JAVA_HOME_ABI=/usr/lib/jvm/java-17-openjdk-i386
        CMAKE_ABI=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake") ;;
  armhf) BUILD=$ROOT/build/demo-armhf JAVA_HOME_ABI=/usr/lib/jvm/java-17-openjdk-armhf
         CMAKE_ABI=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake") EMULATOR=(qemu-arm) ;;
  *) fail "--abi $ABI: expected x86_64, i386 or armhf" ;;
esac
: "${OUTPUT:=$BUILD/$SCENE.png}"

in_range() { [[ $1 =~ ^[0-9]+$ ]] && [ "${#1}" -le 6 ] && [ "$1" -ge "$2" ] && [ "$1" -le "$3" ]; }
[[ $SIZE =~ ^([0-9]+)[xX]([0-9]+)$ ]] || fail "--size $SIZE: expected WIDTHxHEIGHT, e.g. 800x480"
WIDTH=${BASH_REMATCH[1]} HEIGHT=${BASH_REMATCH[2]}
in_range "$WIDTH" 800 4096 || fail "--size $SIZE: the width must be from 800 to 4096"
in_range "$HEIGHT" 480 4096 || fail "--size $SIZE: the height must be from 480 to 4096"
in_range "$FRAMES" 1 100000 || fail "--frames $FRAMES: expected a whole number from 1 to 100000"
[ -n "$OUTPUT" ] || fail "--output needs a file name"
if [ -n "$FPS" ]; then in_range "$FPS" 0 240 || fail "--fps $FPS: expected a whole number from 0 to 240"; fi
if [ -n "$HOLD" ]; then
  [[ $HOLD =~ ^[0-9]+(\.[0-9]+)?$ ]] && [ "${HOLD%%.*}" -le 86400 ] \
    || fail "--hold $HOLD: expected seconds from 0 to 86400, e.g. 5 or 0.5"
fi
case "$OUTPUT" in /*) ;; *) OUTPUT=$PWD/$OUTPUT ;; esac

echo "=== demo: dependencies (only what the $ABI demo needs; the test command installs the rest)"
bash "$ROOT/scripts/install-deps.sh" --demo "$ABI" || { echo "demo: installing the dependencies failed" >&2; exit 1; }

echo "=== demo: building in $BUILD"
mkdir -p "$BUILD"
# The library and the host (display, images, screenshots); the tests are not needed here.
if ! cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLESRENDER_TESTS=OFF \
     -DGLESRENDER_HOST=ON "${CMAKE_ABI[@]}" >"$BUILD/configure.log" 2>&1; then
  tail -20 "$BUILD/configure.log"; echo "demo: configuring failed (see $BUILD/configure.log)" >&2; exit 1
fi
if ! cmake --build "$BUILD" -j "${JOBS:-$(nproc)}" --target glesrender glesrenderhost >"$BUILD/build.log" 2>&1; then
  grep -E -A5 'error|Error' "$BUILD/build.log" | head -40
  echo "demo: building failed (see $BUILD/build.log)" >&2; exit 1
fi

# The toolkit's classes patch java.desktop (the class that loads the library must be a boot
# class); the host's and the showcase's classes go on the class path.
CLASSES=$BUILD/java/classes
rm -rf "$CLASSES"
mkdir -p "$CLASSES/patch" "$CLASSES/host" "$CLASSES/demo"
MODULE_OPTS=(--patch-module "java.desktop=$CLASSES/patch.jar"
             --add-exports java.desktop/com.kovel=ALL-UNNAMED
             --add-exports java.desktop/com.kovel.lwuit.gles=ALL-UNNAMED
             --add-exports java.desktop/com.kovel.awt=ALL-UNNAMED)
mapfile -t PATCH_SOURCES < <(find "$ROOT/java/src" -name '*.java' | sort)
mapfile -t HOST_SOURCES < <(find "$ROOT/java/host" -name '*.java' | sort)
mapfile -t DEMO_SOURCES < <(find "$ROOT/java/demo/src" -name '*.java' | sort)
"$JDK/bin/javac" -XDignore.symbol.file --patch-module "java.desktop=$ROOT/java/src" -d "$CLASSES/patch" "${PATCH_SOURCES[@]}"
# As a jar: the emulated VM cannot list directories on ext4 (see scripts/test-java.sh).
"$JDK/bin/jar" --create --file "$CLASSES/patch.jar" -C "$CLASSES/patch" .
"$JDK/bin/javac" "${MODULE_OPTS[@]}" -d "$CLASSES/host" "${HOST_SOURCES[@]}"
"$JDK/bin/javac" "${MODULE_OPTS[@]}" -cp "$CLASSES/host" -d "$CLASSES/demo" "${DEMO_SOURCES[@]}"

# Our own X server, stopped on the way out, unless the caller has a display.
. "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
trap stop_xvfb EXIT
if [ -z "${DISPLAY:-}" ]; then
  SCREEN_W=$(( WIDTH > 1024 ? WIDTH : 1024 )) SCREEN_H=$(( HEIGHT > 768 ? HEIGHT : 768 ))
  start_xvfb demo "$BUILD" "${SCREEN_W}x${SCREEN_H}"
  echo "=== demo: drawing on Xvfb $DISPLAY"
  : "${HOLD:=0}" "${FPS:=0}"
else
  echo "=== demo: drawing on $DISPLAY"
  : "${HOLD:=5}" "${FPS:=30}"
fi

ARGS=(--size "${WIDTH}x${HEIGHT}" --frames "$FRAMES" "$STENCIL" --output "$OUTPUT" --hold "$HOLD"
      --fps "$FPS" --resources "$ROOT/java/demo/resources")
[ -n "$VERBOSE" ] && ARGS+=("$VERBOSE")
LOG=$BUILD/$SCENE.log
VM_OPTS=()
if [ ${#EMULATOR[@]} -gt 0 ]; then
  # A heap sized from the host's memory leaves too little 32-bit address space for softpipe.
  VM_OPTS+=(-Xmx256m)
  export GALLIUM_DRIVER=softpipe
fi
echo "=== demo: the $SCENE scene on ${EMULATOR[*]:+${EMULATOR[*]} }$JAVA_HOME_ABI/bin/java"
set +e
"${EMULATOR[@]}" "$JAVA_HOME_ABI/bin/java" "${SCENE_OPTS[@]}" "${VM_OPTS[@]}" "${MODULE_OPTS[@]}" \
  -Dglesrender.library="$BUILD/native/libglesrender.so" \
  -Dglesrender.host.library="$BUILD/host/libglesrenderhost.so" \
  -cp "$CLASSES/host:$CLASSES/demo" "$MAIN" "${ARGS[@]}" 2>&1 | tee "$LOG"
status=${PIPESTATUS[0]}
set -e
if [ "$status" -ne 0 ]; then echo "demo: the $SCENE scene failed (exit $status; see $LOG)" >&2; exit 1; fi
if grep -E 'WARNING in native method|FATAL ERROR' "$LOG" >/dev/null; then
  echo "demo: the VM reported JNI problems (see $LOG)" >&2; exit 1
fi
echo "demo: screenshot: $OUTPUT"
