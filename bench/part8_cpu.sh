#!/usr/bin/env bash
# The layer's own processor time per Swing frame, without the rasteriser, against Java2D's software
# loops painting the same frame: java/bench/glesswing/SwingCpu on the amd64 VM.
#
#   bash bench/part8_cpu.sh           alone: builds what it needs (build/perf-x86_64, build/perf-java,
#                                     as bench/run.sh), starts its own Xvfb, runs, prints the report
#                                     (also to build/perf-results/part8_cpu.md)
#   PART8_CPU_REPORT_ONLY=1 bash bench/part8_cpu.sh   the report again from the last run's figures
#
# Sourced by bench/run.sh, it only defines part8_cpu_run and part8_cpu_report, which use run.sh's
# OUT, ROOT, JDK_AMD64, JAVA_CLASSES, JAVA_MODULE_OPTS, log, fail, median, load_mark and
# load_summary (defined here too when run alone).
#
# Two measures of the layer's frame. Its Java side alone: the layer over bench/limit's null
# natives (every native it calls, doing nothing), so that the thread's time is Swing's paint code,
# the layer's Java and the JNI calls; this is what Java2D's software painting of the same tree
# compares with. And the whole posting under LP_NO_RAST=1: llvmpipe then takes every job (state,
# vertices, textures, the swap's copy to the window) and rasterises none, but still transforms
# and bins every triangle on the calling thread. A check frame, painted and flushed in a VM with
# it and in one without, shows it: without the rasteriser no pixel of the window changes; with it
# every pixel equals Java2D's.
CPU_ROUNDS=${PART8_CPU_ROUNDS:-7}
CPU_FRAMES=${PART8_CPU_FRAMES:-400}
CPU_SIZE="800 480"

# SwingCpu on the amd64 VM; extra environment first (NAME=VALUE ...), then --, then its arguments.
part8_cpu_java() {
  local b=$ROOT/build/perf-x86_64 envs=() lib
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  lib=$b/native/libglesrender.so
  [ "${5:-}" = java ] && lib=$b/limit/libglesbenchnull.so
  env "${envs[@]}" "$JDK_AMD64/bin/java" -Xms256m -Xmx256m -XX:+AlwaysPreTouch -Djava.awt.headless=true \
    "${JAVA_MODULE_OPTS[@]}" -Dglesrender.library="$lib" \
    -Dglesrender.host.library="$b/host/libglesrenderhost.so" -cp "$JAVA_CLASSES/host:$JAVA_CLASSES/bench" \
    glesswing.SwingCpu "$@"
}

part8_cpu_run() {
  local dir=$OUT/swing-cpu
  rm -rf "$dir" && mkdir -p "$dir"
  log "8: the layer's processor time per frame without the rasteriser ($CPU_ROUNDS rounds of $CPU_FRAMES frames)"
  part8_cpu_java -- 0 1 $CPU_SIZE >"$dir/check-rast.log" 2>&1 || fail "SwingCpu check (see $dir/check-rast.log)"
  load_mark "$dir/load" start
  part8_cpu_java -- "$CPU_ROUNDS" "$CPU_FRAMES" $CPU_SIZE java >"$dir/java.log" 2>&1 \
    || fail "SwingCpu over the null natives (see $dir/java.log)"
  load_mark "$dir/load" java
  part8_cpu_java LP_NO_RAST=1 -- "$CPU_ROUNDS" "$CPU_FRAMES" $CPU_SIZE >"$dir/run.log" 2>&1 \
    || fail "SwingCpu (see $dir/run.log)"
  load_mark "$dir/load" end
  grep '^round' "$dir/run.log" >"$dir/figures"
  grep '^round' "$dir/java.log" >"$dir/java-figures"
  [ "$(wc -l <"$dir/figures")" -eq "$CPU_ROUNDS" ] || fail "SwingCpu gave $(wc -l <"$dir/figures") rounds (see $dir/run.log)"
  [ "$(wc -l <"$dir/java-figures")" -eq "$CPU_ROUNDS" ] || fail "SwingCpu gave $(wc -l <"$dir/java-figures") rounds (see $dir/java.log)"
  # Without the rasteriser the check frame must leave the window as it was; with it, be Java2D's.
  awk '$1 == "check" && $3 != 0 {exit 1}' "$dir/run.log" || fail "LP_NO_RAST=1 did not stop the rasteriser (see $dir/run.log)"
  awk '$1 == "check" && ($3 == 0 || $5 != $7) {exit 1}' "$dir/check-rast.log" \
    || fail "the check frame with the rasteriser is not Java2D's (see $dir/check-rast.log)"
}

# Median, lowest and highest of a column of the figures ("post-cpu", ...), as "M (L to H)".
part8_cpu_figure() {  # NAME SCALE FORMAT [FILE]
  local v
  v=$(awk -v n="$1" -v s="$2" '{for (i = 2; i < NF; i++) if ($i == n) print $(i + 1) * s}' "$OUT/swing-cpu/${4:-figures}")
  awk -v m="$(median <<<"$v")" -v l="$(sort -g <<<"$v" | head -1)" -v h="$(sort -g <<<"$v" | tail -1)" -v f="$3" \
    'BEGIN {printf "**" f "** (" f " to " f ")", m, l, h}'
}

part8_cpu_report() {
  local dir=$OUT/swing-cpu
  echo "### The layer's processor time per frame, without the rasteriser"
  echo
  [ -s "$dir/figures" ] || { echo "(Not measured.)"; echo; return; }
  local jr
  jr=$(awk '{for (i = 2; i < NF; i++) {if ($i == "java-cpu") p = $(i + 1); if ($i == "java2d-cpu") j = $(i + 1)}
             if (j > 0) print p / j}' "$dir/java-figures")
  echo "**The layer's Java side** (\`java/bench/glesswing/SwingCpu.java\`, mode \`java\`): the demo's Swing tree,"
  echo "${CPU_SIZE/ /x}, painted whole frame after frame through the toolkit's Graphics over \`bench/limit/null_natives.cpp\`,"
  echo "every native the layer calls doing nothing (a surface over no window; images made by a producer that"
  echo "keeps nothing), so that the painting thread's time is Swing's paint code, the layer's Java and the JNI"
  echo "calls; against Java2D's software loops painting the same tree into a \`BufferedImage\` in the same VM."
  echo "Per frame, the thread's CPU time (\`ThreadMXBean\`) and the bytes it allocated; a warm-up round of each,"
  echo "then $CPU_ROUNDS rounds of $CPU_FRAMES frames of each in turn; median of the rounds (lowest and highest):"
  echo
  echo "| frame | CPU ms | bytes allocated |"
  echo "|---|---:|---:|"
  echo "| the layer's Java side (posting and flush) | $(part8_cpu_figure java-cpu 1 %.3f java-figures) | $(part8_cpu_figure java-alloc 1 %.0f java-figures) |"
  echo "| Java2D into a \`BufferedImage\` | $(part8_cpu_figure java2d-cpu 1 %.3f java-figures) | $(part8_cpu_figure java2d-alloc 1 %.0f java-figures) |"
  echo
  echo "The layer's Java side against Java2D's frame, round by round: **$(median <<<"$jr" | awk '{printf "%.2fx", $1}')**"
  echo "($(sort -g <<<"$jr" | head -1 | awk '{printf "%.2f", $1}') to $(sort -g <<<"$jr" | tail -1 | awk '{printf "%.2f", $1}'))."
  echo
  echo "**The whole posting without the rasteriser:** the same tree, ${CPU_SIZE/ /x}, painted whole frame after frame in one VM by"
  echo "\`java/bench/glesswing/SwingCpu.java\`: through the toolkit's Graphics into a library window, with"
  echo "llvmpipe's rasteriser switched off (\`LP_NO_RAST=1\`: Mesa takes every job and draws none; a check"
  echo "frame leaves $(awk '$1 == "check" {print $3}' "$dir/run.log") pixels of the window changed, where"
  echo "with the rasteriser $(awk '$1 == "check" {print $5 " of " $7}' "$dir/check-rast.log") pixels equal Java2D's); and by Java2D's software loops into a"
  echo "\`BufferedImage\` (\`TYPE_INT_RGB\`, white fill, then \`paint\`). Per frame, the painting thread's CPU time"
  echo "(\`ThreadMXBean\`) and wall time, and the bytes it allocated: the layer's posting (Swing's paint code,"
  echo "the layer, the library's natives and Mesa's front end, which under \`LP_NO_RAST\` still transforms and bins"
  echo "every triangle on the calling thread, up to the flush) and, apart, its flush. The"
  echo "tree is updated (scrolled, laid out) before each frame's timing. After a warm-up round of each,"
  echo "$CPU_ROUNDS rounds of $CPU_FRAMES frames of each in turn; median of the rounds' means (lowest and"
  echo "highest in brackets):"
  echo
  echo "| frame | CPU ms | wall ms | bytes allocated |"
  echo "|---|---:|---:|---:|"
  echo "| the layer, posted (Swing, the layer, the library, Mesa) | $(part8_cpu_figure post-cpu 1 %.3f) | $(part8_cpu_figure post-wall 1 %.3f) | $(part8_cpu_figure post-alloc 1 %.0f) |"
  echo "| the layer's flush | $(part8_cpu_figure flush-cpu 1 %.3f) | $(part8_cpu_figure flush-wall 1 %.3f) | |"
  echo "| Java2D into a \`BufferedImage\` | $(part8_cpu_figure java2d-cpu 1 %.3f) | $(part8_cpu_figure java2d-wall 1 %.3f) | $(part8_cpu_figure java2d-alloc 1 %.0f) |"
  echo
  local ratios
  ratios=$(awk '{for (i = 2; i < NF; i++) {if ($i == "post-cpu") p = $(i + 1); if ($i == "java2d-cpu") j = $(i + 1)}
                 if (j > 0) print p / j}' "$dir/figures")
  echo "The layer's posting against Java2D's frame, CPU time, round by round: **$(median <<<"$ratios" | awk '{printf "%.2fx", $1}')**"
  echo "($(sort -g <<<"$ratios" | head -1 | awk '{printf "%.2f", $1}') to $(sort -g <<<"$ratios" | tail -1 | awk '{printf "%.2f", $1}'))."
  echo
  load_summary "$dir/load"
  echo
}

# ---------------------------------------------------------------- alone
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  renice -n 10 -p $$ >/dev/null 2>&1 || true
  ROOT=$(cd "$(dirname "$0")/.." && pwd)
  OUT=$ROOT/build/perf-results
  JDK_AMD64=/usr/lib/jvm/java-17-openjdk-amd64
  JAVA_CLASSES=$ROOT/build/perf-java
  JAVA_MODULE_OPTS=(--patch-module java.desktop="$JAVA_CLASSES/patch"
    --add-exports java.desktop/com.kovel=ALL-UNNAMED --add-exports java.desktop/com.kovel.lwuit.gles=ALL-UNNAMED
    --add-exports java.desktop/com.kovel.awt=ALL-UNNAMED)
  mkdir -p "$OUT"
  START=$(date +%s)
  log() { echo "=== part8_cpu ($(( $(date +%s) - START )) s): $*" >&2; }
  fail() { echo "part8_cpu: FAILED: $*" >&2; exit 1; }
  # As bench/run.sh's.
  median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
  load_mark() { awk -v l="$2" '{print l, $1; exit}' /proc/loadavg >>"$1"; }
  load_summary() {
    awk -v cores="$(nproc)" '
      {n++; label[n] = $1; v[n] = $2; if (n == 1 || $2 < lo) lo = $2; if (n == 1 || $2 > hi) hi = $2}
      END {
        if (n == 0) {print "Load average: not recorded."; exit}
        printf "1-minute load average (`/proc/loadavg`, %d cores; it includes the benchmark): %.2f before the runs", cores, v[1]
        if (n > 1) printf ", %.2f after them; %.2f to %.2f over the %d marks before, between and after the runs", v[n], lo, hi, n
        print "."}' "$1"
  }
  if [ -z "${PART8_CPU_REPORT_ONLY:-}" ]; then
    b=$ROOT/build/perf-x86_64
    log "building x86_64 in build/perf-x86_64"
    cmake -S "$ROOT" -B "$b" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$OUT/build-part8-cpu.log" 2>&1 \
      && cmake --build "$b" -j4 --target glesrender glesrenderhost >>"$OUT/build-part8-cpu.log" 2>&1 \
      && cmake -S "$ROOT/bench/limit" -B "$b/limit" -DGLESRENDER_BUILD="$b" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
           >>"$OUT/build-part8-cpu.log" 2>&1 \
      && cmake --build "$b/limit" -j4 --target glesbenchnull >>"$OUT/build-part8-cpu.log" 2>&1 \
      || fail "building (see $OUT/build-part8-cpu.log)"
    log "compiling the Java benchmark in build/perf-java"
    rm -rf "$JAVA_CLASSES" && mkdir -p "$JAVA_CLASSES"/{patch,host,bench}
    javac=$JDK_AMD64/bin/javac
    "$javac" --patch-module java.desktop="$ROOT/java/src" -d "$JAVA_CLASSES/patch" \
        $(find "$ROOT/java/src" -name '*.java') >"$OUT/build-java-part8-cpu.log" 2>&1 \
      && "$javac" "${JAVA_MODULE_OPTS[@]}" -d "$JAVA_CLASSES/host" $(find "$ROOT/host/java" -name '*.java') \
           >>"$OUT/build-java-part8-cpu.log" 2>&1 \
      && "$javac" "${JAVA_MODULE_OPTS[@]}" -cp "$JAVA_CLASSES/host" -d "$JAVA_CLASSES/bench" \
           $(find "$ROOT/java/bench" "$ROOT/java/demo/src" -name '*.java') >>"$OUT/build-java-part8-cpu.log" 2>&1 \
      || fail "compiling the Java benchmark (see $OUT/build-java-part8-cpu.log)"
    # shellcheck source=../scripts/xvfb.sh
    source "$ROOT/scripts/xvfb.sh"
    start_xvfb part8_cpu "$OUT"
    trap stop_xvfb EXIT
    part8_cpu_run
  fi
  part8_cpu_report | tee "$OUT/part8_cpu.md"
fi
