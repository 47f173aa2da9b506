# shellcheck shell=bash disable=SC2034
# The benchmark's shared helpers, sourced by bench/run.sh and by every bench/partN_*.sh.
#
# A part file defines partN_needs (echoes what it needs: x86_64 i386 armhf java x), partN_run
# (measures, writes raw figures under $OUT) and partN_report (prints its Markdown section from
# them), and ends with `perf_alone N "$@"`, so that `bash bench/partN_NAME.sh` builds only what
# the part needs, runs it and prints its section, and PERF_REPORT_ONLY=1 reprints the section.
#
# Environment: PERF_BUILD_JOBS (build jobs, 6), PERF_REPORT_ONLY (only the reports), PERF_OUT (the
# raw figures and reports, build/perf-results).
[ -n "${PERF_LIB_LOADED:-}" ] && return 0
PERF_LIB_LOADED=1
set -uo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
OUT=${PERF_OUT:-$ROOT/build/perf-results}
START=${START:-$(date +%s)}
BUILD_JOBS=${PERF_BUILD_JOBS:-6}
# The build type the figures are for: the project's default.
BUILD_TYPE=RelWithDebInfo
JDK_AMD64=/usr/lib/jvm/java-17-openjdk-amd64
JDK_I386=/usr/lib/jvm/java-17-openjdk-i386
JDK_ARMHF=/usr/lib/jvm/java-17-openjdk-armhf
# Both sides of every time comparison run with the same allocator settings. With glibc's default
# trim threshold, Mesa's frees at the top of the heap hand pages back to the kernel and its next
# frame faults them in again, in one process and not in another, depending on what the process
# allocated before (part 6 shows it): the settings keep that out of the ratios.
MALLOC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432
CALLGRIND=(valgrind --tool=callgrind --instr-atstart=no)
# The Swing scene's size, in parts 8 and 10.
SWING_SIZE="800 480"
mkdir -p "$OUT"

log() { echo "=== perf ($(( $(date +%s) - START )) s): $*" >&2; }
fail() { echo "perf: FAILED: $*" >&2; exit 1; }

# ---------------------------------------------------------------- figures

# Median of numbers on stdin ("nan" for none).
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
# "MEDIAN (LOWEST to HIGHEST)" of numbers on stdin, each printed with FORMAT (a printf format).
spread() {  # FORMAT
  sort -g | awk -v f="$1" '{v[NR] = $1}
    END {if (NR == 0) {print "nan"; exit}
         m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
         printf f " (" f " to " f ")\n", m, v[1], v[NR]}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a/b; else print "nan"}'; }
thousands() { awk -v n="$1" 'BEGIN {s=sprintf("%.0f", n); r=""; while (length(s) > 3) {r="," substr(s, length(s)-2) r; s=substr(s, 1, length(s)-3)} print s r}'; }

# The machine's 1-minute load average around a part's runs, for its report: how busy the shared
# machine was while the figures were taken (the average includes the benchmark's own processes).
# load_mark appends "LABEL LOAD" (from /proc/loadavg) to FILE; mark before the first run, between
# runs and after the last. load_summary prints one sentence from the marks.
load_mark() {  # FILE LABEL
  awk -v l="$2" '{print l, $1; exit}' /proc/loadavg >>"$1"
}
load_summary() {  # FILE
  [ -s "$1" ] || { echo "Load average: not recorded."; return; }
  awk -v cores="$(nproc)" '
    {n++; label[n] = $1; v[n] = $2; if (n == 1 || $2 < lo) lo = $2; if (n == 1 || $2 > hi) hi = $2}
    END {
      printf "1-minute load average (`/proc/loadavg`, %d cores; it includes the benchmark): %.2f before the runs", cores, v[1]
      if (n > 1) printf ", %.2f after them; %.2f to %.2f over the %d marks before, between and after the runs", v[n], lo, hi, n
      print "."}' "$1"
}

# Per-phase figures of callgrind dumps: "label total library program" for the dumps of one run,
# the first frame of each label left out (it still settles Mesa's buffers).
cg_phases() {  # DIR PREFIX
  # shellcheck disable=SC2046
  "$ROOT/bench/cgsum.pl" -s $(ls -v "$1/$2".out.[0-9]* 2>/dev/null) | awk -F'\t' '
    {n[$1]++; if (n[$1] > 1) print $1 "\t" $2 "\t" $3 "\t" $4}'
}

# A part's heading, the date its figures were taken, and "(Not measured.)" with status 1 where one
# of FILES is missing or empty, so that its report prints the rest only from figures it has.
report_head() {  # N TITLE FILES...
  local n=$1 f
  echo "## $n. $2"
  echo
  shift 2
  for f in "$@"; do
    [ -s "$f" ] || { echo "(Not measured.)"; echo; return 1; }
  done
  if [ -s "$OUT/part$n.when" ]; then cat "$OUT/part$n.when"
  else echo "Measured $(date -u -r "$1" '+%Y-%m-%d %H:%M UTC') (the date of its raw figures)."; fi
  echo
}

# ---------------------------------------------------------------- dependencies and builds

PERF_READY=" "  # what perf_prepare has made ready in this process
perf_prepare() {  # NEEDS...
  local need
  for need in "$@"; do
    [[ "$PERF_READY" == *" $need "* ]] && continue
    case $need in
      deps) deps ;;
      x86_64|i386) perf_prepare deps; build "$need" ;;
      armhf) perf_prepare deps; build_armhf ;;
      java) perf_prepare deps; build_java ;;
      x) start_xvfb perf "$OUT"; log "display $DISPLAY" ;;
      *) fail "unknown need \"$need\"" ;;
    esac
    PERF_READY+="$need "
  done
}

deps() {
  bash "$ROOT/scripts/install-deps.sh" >&2 || fail "scripts/install-deps.sh"
  # Debian's amd64 valgrind carries the 32-bit x86 tools too; i386 needs them.
  [ -x /usr/libexec/valgrind/callgrind-x86-linux ] && [ -x /usr/libexec/valgrind/callgrind-amd64-linux ] \
    || fail "valgrind without its callgrind tools for amd64 and x86 (package valgrind)"
}

# The library, its host library and bench/limit's programs (a CMake project of its own, linked to
# the build's libglesrender.so) in build/perf-ABI; on x86_64 the Google Benchmark program too.
build() {  # ABI
  local abi=$1 dir=$ROOT/build/perf-$1 tc=() targets=(glesrender glesrenderhost)
  [ "$abi" = i386 ] && tc=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake")
  [ "$abi" = x86_64 ] && targets+=(texture_cache_bench)
  log "building $abi ($BUILD_TYPE) in build/perf-$abi"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${tc[@]}" >"$OUT/build-$abi.log" 2>&1 \
    && cmake --build "$dir" -j"$BUILD_JOBS" --target "${targets[@]}" >>"$OUT/build-$abi.log" 2>&1 \
    && cmake -S "$ROOT/bench/limit" -B "$dir/limit" -DGLESRENDER_BUILD="$dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
         "${tc[@]}" >>"$OUT/build-$abi.log" 2>&1 \
    && cmake --build "$dir/limit" -j"$BUILD_JOBS" >>"$OUT/build-$abi.log" 2>&1 \
    || fail "building $abi (see $OUT/build-$abi.log)"
}

# The armhf library and host library only (no part runs bench/limit under qemu).
build_armhf() {
  local dir=$ROOT/build/perf-armhf
  log "building armhf ($BUILD_TYPE) in build/perf-armhf"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-armhf.cmake" >"$OUT/build-armhf.log" 2>&1 \
    && cmake --build "$dir" -j"$BUILD_JOBS" --target glesrender glesrenderhost >>"$OUT/build-armhf.log" 2>&1 \
    || fail "building armhf (see $OUT/build-armhf.log)"
}

# The toolkit's classes as a patch of java.desktop (as scripts/test-java.sh compiles them), the
# host's classes and the benchmark programs, once for every VM.
JAVA_CLASSES=$ROOT/build/perf-java
JAVA_MODULE_OPTS=(--patch-module java.desktop="$JAVA_CLASSES/patch"
  --add-exports java.desktop/com.kovel=ALL-UNNAMED --add-exports java.desktop/com.kovel.lwuit.gles=ALL-UNNAMED
  --add-exports java.desktop/com.kovel.awt=ALL-UNNAMED)
build_java() {
  log "compiling the Java benchmark in build/perf-java"
  rm -rf "$JAVA_CLASSES" && mkdir -p "$JAVA_CLASSES"/{patch,host,bench}
  local javac=$JDK_AMD64/bin/javac
  # shellcheck disable=SC2046
  "$javac" --patch-module java.desktop="$ROOT/java/src" -d "$JAVA_CLASSES/patch" \
      $(find "$ROOT/java/src" -name '*.java') >"$OUT/build-java.log" 2>&1 \
    && "$javac" "${JAVA_MODULE_OPTS[@]}" -d "$JAVA_CLASSES/host" $(find "$ROOT/java/host" -name '*.java') \
         >>"$OUT/build-java.log" 2>&1 \
    && "$javac" "${JAVA_MODULE_OPTS[@]}" -cp "$JAVA_CLASSES/host" -d "$JAVA_CLASSES/bench" \
         $(find "$ROOT/java/bench" "$ROOT/java/demo/src" -name '*.java') >>"$OUT/build-java.log" 2>&1 \
    || fail "compiling the Java benchmark (see $OUT/build-java.log)"
}

# glesbench.Bench on the VM of an ABI, with that ABI's libraries.
run_java() {  # ABI ARGS...
  local abi=$1 b=$ROOT/build/perf-$1 java=$JDK_AMD64/bin/java
  shift
  [ "$abi" = i386 ] && java=$JDK_I386/bin/java
  "$java" -Xms64m -Xmx64m -XX:+AlwaysPreTouch "${JAVA_MODULE_OPTS[@]}" \
    -Dglesrender.library="$b/native/libglesrender.so" -Dglesrender.host.library="$b/host/libglesrenderhost.so" \
    -Dglesbench.floor.library="$b/limit/libglesbenchfloor.so" \
    -Dglesbench.limit.library="$b/limit/libglesbenchlimit.so" -Dglesbench.resources="$ROOT/java/demo/resources" \
    -cp "$JAVA_CLASSES/host:$JAVA_CLASSES/bench" glesbench.Bench "$@"
}

# An X server of our own (start_xvfb, stop_xvfb), unless the caller has a display.
# shellcheck source=../scripts/xvfb.sh
source "$ROOT/scripts/xvfb.sh"

# ---------------------------------------------------------------- running parts

# Whether part N is among those this command runs (PERF_SELECTED, set by run.sh or perf_alone).
perf_selected() { [[ " ${PERF_SELECTED:-} " == *" $1 "* ]]; }

# Part N measured: what it needs made ready, its run, and the date and length of the run noted
# for its report.
perf_measure() {  # N
  local n=$1 t0
  # shellcheck disable=SC2046
  perf_prepare $("part${n}_needs")
  t0=$(date +%s)
  rm -f "$OUT/part$n.when"
  "part${n}_run"
  echo "Measured $(date -u '+%Y-%m-%d %H:%M UTC') in $(( $(date +%s) - t0 )) s." >"$OUT/part$n.when"
}

# The end of every part file: run alone (not sourced), it measures part N unless PERF_REPORT_ONLY
# is set, then prints its section (also to build/perf-results/partN.md).
perf_alone() {  # N
  [ "${BASH_SOURCE[1]:-}" = "$0" ] || return 0
  renice -n 10 -p $$ >/dev/null 2>&1 || true
  PERF_SELECTED=$1
  [ -n "${PERF_REPORT_ONLY:-}" ] || perf_measure "$1"
  "part${1}_report" | tee "$OUT/part$1.md"
}
