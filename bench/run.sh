#!/usr/bin/env bash
# The library measured against the limit, side by side in one run, as a Markdown report.
#
#   bash bench/run.sh            everything (about 10 minutes); the report goes to stdout and to
#                                build/perf-results/report.md, the raw figures next to it
#   PERF_REPORT_ONLY=1 bash bench/run.sh  the report again from the raw figures of the last run
#   PERF_PARTS="1 3" bash bench/run.sh    only some parts (1 the limit, 2 VM, 3 cache, 4 partial
#                                         updates, 5 scaling and memory, 6 own code against the
#                                         recorded stream, 8 Swing paint traffic and its GL
#                                         calls, and the layer's processor time; 10 the Swing
#                                         frame on the emulated armhf VM; there are no parts 7
#                                         and 9)
#
# Builds what it needs first (x86_64 and i386 builds of the default type, RelWithDebInfo, in
# build/perf-x86_64 and build/perf-i386; installs missing Debian packages through
# scripts/install-deps.sh). Starts its own Xvfb. Ratios are what to read: absolute times on a
# shared machine are noise, and the instruction counts come from callgrind with llvmpipe on the
# calling thread (LP_NUM_THREADS=0), which repeat to the instruction from frame to frame.
#
# Each part is a pair of functions, partN_run (measures, writes raw figures under $OUT) and
# partN_report (prints its Markdown section from them), registered in PART_NAMES below; a part of
# its own adds its pair and its number and touches nothing else.
set -uo pipefail
# A shared machine: the benchmark yields to interactive work, and builds use a few cores.
renice -n 10 -p $$ >/dev/null 2>&1 || true
BUILD_JOBS=${PERF_BUILD_JOBS:-6}

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/perf-results
# Every part, in the report's order: partN_run and partN_report for each N.
ALL_PARTS="1 2 3 4 5 6 8 10"
PARTS=${PERF_PARTS:-$ALL_PARTS}
JDK_AMD64=/usr/lib/jvm/java-17-openjdk-amd64
JDK_I386=/usr/lib/jvm/java-17-openjdk-i386
mkdir -p "$OUT"
START=$(date +%s)

log() { echo "=== perf ($(( $(date +%s) - START )) s): $*" >&2; }
fail() { echo "perf: FAILED: $*" >&2; exit 1; }
want() { [[ " $PARTS " == *" $1 "* ]]; }

# Both sides of every time comparison run with the same allocator settings. With glibc's default
# trim threshold, Mesa's frees at the top of the heap hand pages back to the kernel and its next
# frame faults them in again, in one process and not in another, depending on what the process
# allocated before (see the note at the end of the report): the settings keep that out of the
# ratios.
BUILD_TYPE=RelWithDebInfo
MALLOC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432
CALLGRIND=(valgrind --tool=callgrind --instr-atstart=no)

# ---------------------------------------------------------------- dependencies and builds

deps() {
  bash "$ROOT/scripts/install-deps.sh" >&2 || fail "scripts/install-deps.sh"
  # Debian's amd64 valgrind carries the 32-bit x86 tools too; i386 needs them.
  [ -x /usr/libexec/valgrind/callgrind-x86-linux ] && [ -x /usr/libexec/valgrind/callgrind-amd64-linux ] \
    || fail "valgrind without its callgrind tools for amd64 and x86 (package valgrind)"
}

build() {  # ABI
  local abi=$1 dir=$ROOT/build/perf-$1 tc=() targets=(glesrender glesrenderhost)
  [ "$abi" = i386 ] && tc=(-DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake")
  [ "$abi" = x86_64 ] && targets+=(texture_cache_bench)
  # The build type the README's figures are for: the project's default.
  log "building $abi ($BUILD_TYPE) in build/perf-$abi"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" "${tc[@]}" >"$OUT/build-$abi.log" 2>&1 \
    && cmake --build "$dir" -j"$BUILD_JOBS" --target "${targets[@]}" >>"$OUT/build-$abi.log" 2>&1 \
    && cmake -S "$ROOT/bench/limit" -B "$dir/limit" -DGLESRENDER_BUILD="$dir" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
         "${tc[@]}" >>"$OUT/build-$abi.log" 2>&1 \
    && cmake --build "$dir/limit" -j"$BUILD_JOBS" >>"$OUT/build-$abi.log" 2>&1 \
    || fail "building $abi (see $OUT/build-$abi.log)"
}

# The toolkit's classes as a patch of java.desktop (as scripts/test-java.sh compiles them), the
# host's classes and the benchmark program, once for both VMs.
JAVA_CLASSES=$ROOT/build/perf-java
JAVA_MODULE_OPTS=(--patch-module java.desktop="$JAVA_CLASSES/patch"
  --add-exports java.desktop/com.kovel=ALL-UNNAMED --add-exports java.desktop/com.kovel.lwuit.gles=ALL-UNNAMED
  --add-exports java.desktop/com.kovel.awt=ALL-UNNAMED)
build_java() {
  log "compiling the Java benchmark in build/perf-java"
  rm -rf "$JAVA_CLASSES" && mkdir -p "$JAVA_CLASSES"/{patch,host,bench}
  local javac=$JDK_AMD64/bin/javac
  "$javac" --patch-module java.desktop="$ROOT/java/src" -d "$JAVA_CLASSES/patch" \
      $(find "$ROOT/java/src" -name '*.java') >"$OUT/build-java.log" 2>&1 \
    && "$javac" "${JAVA_MODULE_OPTS[@]}" -d "$JAVA_CLASSES/host" $(find "$ROOT/host/java" -name '*.java') \
         >>"$OUT/build-java.log" 2>&1 \
    && "$javac" "${JAVA_MODULE_OPTS[@]}" -cp "$JAVA_CLASSES/host" -d "$JAVA_CLASSES/bench" \
         $(find "$ROOT/java/bench" "$ROOT/java/demo/src" -name '*.java') >>"$OUT/build-java.log" 2>&1 \
    || fail "compiling the Java benchmark (see $OUT/build-java.log)"
}

# The benchmark program on the VM of an ABI, with that ABI's libraries.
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

# An X server of our own (scripts/xvfb.sh), unless the caller has a display.
# shellcheck source=../scripts/xvfb.sh
source "$ROOT/scripts/xvfb.sh"

# Median of numbers on stdin.
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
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
  awk -v cores="$(nproc)" '
    {n++; label[n] = $1; v[n] = $2; if (n == 1 || $2 < lo) lo = $2; if (n == 1 || $2 > hi) hi = $2}
    END {
      if (n == 0) {print "Load average: not recorded."; exit}
      printf "1-minute load average (`/proc/loadavg`, %d cores; it includes the benchmark): %.2f before the runs", cores, v[1]
      if (n > 1) printf ", %.2f after them; %.2f to %.2f over the %d marks before, between and after the runs", v[n], lo, hi, n
      print "."}' "$1"
}

# Per-phase figures of callgrind dumps: "label total library program" for the dumps of one run,
# the first frame of each label left out (it still settles Mesa's buffers).
cg_phases() {  # DIR PREFIX
  "$ROOT/bench/cgsum.pl" -s $(ls -v "$1/$2".out.[0-9]* 2>/dev/null) | awk -F'\t' '
    {n[$1]++; if (n[$1] > 1) print $1 "\t" $2 "\t" $3 "\t" $4}'
}
# Median of column COLUMN (2 total, 3 library, 4 program) for LABEL.
cg_median() { awk -F'\t' -v l="$3" -v c="$4" '$1 == l {print $c}' "$1/$2.phases" | median; }

# ---------------------------------------------------------------- 1: the limit

# The frame through the library against the fastest frame that gives the same pixels, made from
# the library's own posted calls (bench/limit/limit_ops.h), in one process on one target, frame
# by frame in turn; both swap modes of the library; the pixels of both buffers compared. Each
# frame's runs are bracketed by the machine's 1-minute load average ("load start" and "load end"
# lines in the figures' file).
LIMIT_SCENES="rects mixed showcase"
LIMIT_RUNS=${LIMIT_RUNS:-3}
LIMIT_ROUNDS=${LIMIT_ROUNDS:-20}
part1_run() {
  local abi bin dir sc mode threads r f
  for abi in x86_64 i386; do
    bin=$ROOT/build/perf-$abi/limit dir=$OUT/limit-$abi
    rm -rf "$dir" && mkdir -p "$dir"
    for sc in $LIMIT_SCENES; do
      log "1 ($abi): the $sc frame against the limit"
      if [ "$sc" = showcase ]; then part1_showcase "$abi" "$dir"; continue; fi
      "$bin/frame_record" "$dir/$sc.rec" "$sc" >"$dir/$sc.calls.md" 2>"$dir/$sc.record.log" \
        || { cat "$dir/$sc.record.log" "$dir/$sc.calls.md" >&2; fail "frame_record $sc ($abi)"; }
      # The same minimal draws coloured by glColor4f or by colour arrays of several kinds.
      LP_NUM_THREADS=0 "$bin/frame_library" colours "$sc" "$dir/$sc.rec" "$LIMIT_ROUNDS" >"$dir/$sc.colours" \
        2>>"$dir/$sc.log" || fail "frame_library colours $sc ($abi)"
      for mode in preserve replay; do
        for threads in 0 default; do
          # llvmpipe's threads as the machine comes only for the default mode: a cross-check.
          [ "$threads" = default ] && [ "$mode" = replay ] && continue
          f=$dir/$sc.$mode.$threads
          : >"$f" && load_mark "$f" "load start"
          for ((r = 1; r <= LIMIT_RUNS; r++)); do
            echo "run $r" >>"$f"
            if [ "$threads" = 0 ]; then
              GLIBC_TUNABLES=$MALLOC_TUNABLES GLESRENDER_SWAP_BEHAVIOUR=$mode LP_NUM_THREADS=0 \
                "$bin/frame_library" limit "$sc" "$dir/$sc.rec" \
                "$LIMIT_ROUNDS" >>"$f" 2>>"$dir/$sc.log" || fail "frame_library limit $sc ($abi)"
            else
              GLIBC_TUNABLES=$MALLOC_TUNABLES GLESRENDER_SWAP_BEHAVIOUR=$mode "$bin/frame_library" limit \
                "$sc" "$dir/$sc.rec" \
                "$LIMIT_ROUNDS" >>"$f" 2>>"$dir/$sc.log" || fail "frame_library limit $sc ($abi)"
            fi
          done
          load_mark "$f" "load end"
        done
      done
    done
  done
}

# The showcase's last frame on the VM of the ABI (glesbench.Bench showcase), the interposer
# preloaded to record the library's calls for the limit.
part1_showcase() {  # ABI DIR
  local abi=$1 dir=$2 mode threads r f
  for mode in preserve replay; do
    for threads in 0 default; do
      [ "$threads" = default ] && [ "$mode" = replay ] && continue
      f=$dir/showcase.$mode.$threads
      : >"$f" && load_mark "$f" "load start"
      for ((r = 1; r <= LIMIT_RUNS; r++)); do
        echo "run $r" >>"$f"
        ( export GLESRENDER_SWAP_BEHAVIOUR=$mode GLIBC_TUNABLES=$MALLOC_TUNABLES
          export LD_PRELOAD="$ROOT/build/perf-$abi/limit/liblimit_interposer.so"
          [ "$threads" = 0 ] && export LP_NUM_THREADS=0
          run_java "$abi" showcase "$LIMIT_ROUNDS" ) >>"$f" 2>>"$dir/showcase.log" \
          || fail "the showcase against the limit ($abi; see $dir/showcase.log)"
      done
      load_mark "$f" "load end"
    done
  done
}

# Median over the runs of one figure: "time NAME" column 3 (each run's median), or a ratio line's
# median ("ratio", "ratio-hand", "ratio-checked").
limit_figure() {  # FILE KEY [NAME]
  if [[ "$2" == ratio* ]]; then awk -v k="$2" '$1 == k {print $2}' "$1" | median
  else awk -v n="$3" '$1 == "time" && $2 == n {print $3}' "$1" | median; fi
}
# The lowest and highest run's figure: a ratio line's median, or "time NAME".
limit_spread() {  # FILE KEY [NAME]
  if [[ "$2" == ratio* ]]; then awk -v k="$2" '$1 == k {print $2}' "$1"
  else awk -v n="$3" '$1 == "time" && $2 == n {print $3}' "$1"; fi | sort -g | awk 'NR == 1 {lo = $1} {hi = $1} END {printf "%.3f to %.3f", lo, hi}'
}
# The checks' share of the yardstick, per run (hand-checks less hand, over hand-checks): median and
# lowest to highest run.
limit_checks() {  # FILE
  awk '$1 == "run" {r = $2} $1 == "time" && $2 == "hand-checks" {hc[r] = $3} $1 == "time" && $2 == "hand" {h[r] = $3}
       END {for (k in hc) if (hc[k] > 0) print 100 * (hc[k] - h[k]) / hc[k]}' "$1" | sort -g \
    | awk '{v[NR] = $1} END {if (NR) printf "%.1f%% (%.1f to %.1f)", v[int((NR + 1) / 2)], v[1], v[NR]; else print "nan"}'
}
limit_loads() {  # FILE: the load average at the start and the end of the frame's runs
  awk '$1 == "load" && $2 == "start" {s = $3} $1 == "load" && $2 == "end" {e = $3} END {print s " / " e}' "$1"
}
scene_label() {
  case $1 in
    rects) echo "1,000 filled rectangles" ;; mixed) echo "1024 mixed jobs" ;;
    showcase) echo "the showcase (on the VM)" ;; *) echo "$1" ;;
  esac
}

part1_report() {
  local abi dir sc f
  echo "## 1. The library against the limit"
  echo
  echo "The limit (the step \"hand\") is the fastest frame we could build by hand that puts the same"
  echo "pixels on the screen, made from the GL calls the library issued while the frame's jobs were"
  echo "posted (\`bench/limit/limit_ops.cpp\`): one vertex array for the frame (positions, texture"
  echo "coordinates and a float colour per vertex) filled once and aimed once; every draw indexed"
  echo "(\`glDrawElements\`, strips and fans as triangles in GL's own vertex order); consecutive draws of"
  echo "any colours under one state merged into one draw, and a draw moved back into the latest draw of"
  echo "its state where nothing drawn since meets its window-space bounds (a pixel wider on every"
  echo "side); blending off for opaque draws; each textured quad's translation put into its vertices"
  echo "except under a rotation. The goal's yardstick (\"hand-checks\") is the same frame with the"
  echo "\`eglMakeCurrent\` of every native's context check put back where it was posted: the library must"
  echo "keep that check, as Java may make another context current between two natives."
  echo
  echo "The library's frame (the jobs posted through the natives, then the flush) and each step's (its"
  echo "calls, then the swap) run in turn on the library's target in one process, $LIMIT_ROUNDS rounds per"
  echo "run, $LIMIT_RUNS separate runs (processes) per row. Times are the CPU time of the whole process"
  echo "(\`CLOCK_PROCESS_CPUTIME_ID\`; with llvmpipe's threads that counts them, and on the VM its own"
  echo "threads too), llvmpipe on the calling thread (LP_NUM_THREADS=0) unless noted, and glibc's trim"
  echo "threshold raised (\`GLIBC_TUNABLES=$MALLOC_TUNABLES\`, part 6 says why): with the"
  echo "default, whichever frame frees memory at the top of the heap faults it in again in the next,"
  echo "and the runs of one row spread from 1.08 to 1.24 with the code unchanged. A figure is the"
  echo "median over the runs of each run's median; a ratio is the median over the runs of each run's"
  echo "median of the rounds' ratios (the library's frame over the step's drawn right after it), with"
  echo "the lowest and the highest run's after it. The checks' share is the part of the yardstick's"
  echo "time that the context checks take. Load: the machine's 1-minute load average before the row's"
  echo "first run and after its last ($(nproc) cores). Pixels: the library's frame and the hand frame"
  echo "each drawn from black buffers, the window as the X server shows it and the back buffer after"
  echo "the swap read and compared (every step's in the calls table below); where the library replays,"
  echo "its next back buffer differs from every step's because its replay blends each translucent job"
  echo "a second time into the buffer that Mesa keeps (see below), while the frame shown is the same."
  echo
  echo "| ABI | frame | library's swap mode | library | hand + checks | hand | **library / (hand + checks)** (runs) | library / hand (runs) | checks' share of hand + checks | library / checked (runs) | pixels differing from hand: shown / back | load start / end |"
  echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for abi in x86_64 i386; do
    dir=$OUT/limit-$abi
    for sc in $LIMIT_SCENES; do
      for f in "$dir/$sc.preserve.0" "$dir/$sc.replay.0" "$dir/$sc.preserve.default"; do
        [ -s "$f" ] || continue
        local mode label lib hc ha px
        mode=$(basename "$f" | cut -d. -f2)
        label="keeps the buffer"; [ "$mode" = replay ] && label="replays"
        [[ "$f" == *.default ]] && label="$label, llvmpipe's threads"
        [ "$(awk '$1 == "kept" {print $2; exit}' "$f")" = 1 ] || [ "$mode" = replay ] || label="$label (NOT KEPT)"
        lib=$(limit_figure "$f" time library); hc=$(limit_figure "$f" time hand-checks); ha=$(limit_figure "$f" time hand)
        px=$(awk '$1 == "pixels" && $2 == "hand" {s += $3; b += $4} END {print s " / " b}' "$f")
        echo "| $abi | $(scene_label "$sc") | $label | $(awk -v v="$lib" 'BEGIN{printf "%.2f ms", v/1000}') | $(awk -v v="$hc" 'BEGIN{printf "%.2f ms", v/1000}') | $(awk -v v="$ha" 'BEGIN{printf "%.2f ms", v/1000}') | **$(limit_figure "$f" ratio | awk '{printf "%.3f", $1}')** ($(limit_spread "$f" ratio)) | $(limit_figure "$f" ratio-hand | awk '{printf "%.3f", $1}') ($(limit_spread "$f" ratio-hand)) | $(limit_checks "$f") | $(limit_figure "$f" ratio-checked | awk '{printf "%.3f", $1}') ($(limit_spread "$f" ratio-checked)) | $px | $(limit_loads "$f") |"
      done
    done
  done
  echo
  echo "Pixels are summed over the runs. What the hand frame's means did, per frame (x86_64; counts of"
  echo "draws: blended by the library and drawn with blending off, merged into an earlier draw, of them"
  echo "moved back past other draws, translations put into the vertices, strips and fans drawn as"
  echo "indexed triangles; and how often the frame's array was aimed):"
  echo
  for sc in $LIMIT_SCENES; do
    f=$OUT/limit-x86_64/$sc.preserve.0
    [ -s "$f" ] || continue
    echo "- $(scene_label "$sc"): $(awk '$1 == "means" {$1 = ""; print; exit}' "$f" | sed 's/^ //')"
  done
  echo
  echo "Where the library's frame is above the limit, from the steps between (each the median over the"
  echo "runs, llvmpipe on the calling thread), as a share of the hand frame's time: drawing each job a"
  echo "second time after the swap (the posted calls twice, less once); state calls (the posted calls,"
  echo "less the same draws with state only on change, \"checked\"); context checks (those, less the same"
  echo "without the \`eglMakeCurrent\` of every native, \"minimal\"); draw passes (those draws, less"
  echo "consecutive draws of one colour and state merged, \"batched\"); what only the hand frame does"
  echo "(\"batched\" less \"hand\": draws of any colours merged and moved back, indexed strips, one array);"
  echo "and the library's own code (its frame, less the calls it issues replayed without it):"
  echo
  echo "| ABI | frame | library's swap mode | drawing twice | state calls | context checks | draw passes | hand's means | own code | total above the limit |"
  echo "|---|---|---|---:|---:|---:|---:|---:|---:|---:|"
  for abi in x86_64 i386; do
    dir=$OUT/limit-$abi
    for sc in $LIMIT_SCENES; do
      for mode in preserve replay; do
        f=$dir/$sc.$mode.0
        [ -s "$f" ] || continue
        local tw on ch mi ba ha li
        tw=$(limit_figure "$f" time twice); on=$(limit_figure "$f" time once); ch=$(limit_figure "$f" time checked)
        mi=$(limit_figure "$f" time minimal); ba=$(limit_figure "$f" time batched); ha=$(limit_figure "$f" time hand)
        li=$(limit_figure "$f" time library)
        awk -v abi="$abi" -v sc="$(scene_label "$sc")" -v mode="$mode" -v tw="$tw" -v on="$on" -v ch="$ch" -v mi="$mi" -v ba="$ba" -v ha="$ha" -v li="$li" 'BEGIN {
          twice = (mode == "replay") ? tw - on : 0; base = (mode == "replay") ? tw : on;
          printf "| %s | %s | %s | %+.1f%% | %+.1f%% | %+.1f%% | %+.1f%% | %+.1f%% | %+.1f%% | %+.1f%% |\n", abi, sc,
            (mode == "replay" ? "replays" : "keeps the buffer"), 100 * twice / ha, 100 * (on - ch) / ha,
            100 * (ch - mi) / ha, 100 * (mi - ba) / ha, 100 * (ba - ha) / ha, 100 * (li - base) / ha, 100 * (li - ha) / ha}'
      done
    done
  done
  echo
  echo "Calls per frame of each step (x86_64; i386 issues the same), and the pixels of each step's frame"
  echo "that differ from the library's, summed over the runs:"
  echo
  echo "| frame | step | GL and EGL calls | draws | state calls | pixels differing from the library's (shown / back) |"
  echo "|---|---|---:|---:|---:|---:|"
  for sc in $LIMIT_SCENES; do
    f=$OUT/limit-x86_64/$sc.preserve.0
    [ -s "$f" ] || continue
    awk -v sc="$(scene_label "$sc")" '
      $1 == "pixels" && $2 != "library" {ps[$2] += $3; pb[$2] += $4}
      $1 == "calls" && !($2 in c) {c[$2] = $3; d[$2] = $4; st[$2] = $5; order[++n] = $2}
      END {for (i = 1; i <= n; i++) {k = order[i];
             printf "| %s | %s | %d | %d | %d | %d / %d |\n", sc, k, c[k], d[k], st[k], ps[k], pb[k]}}' "$f"
  done
  echo
  echo "The library's own frame against the back buffer as its jobs were posted (x86_64; the draws it"
  echo "holds are issued at the flush, so the posted back buffer lacks the last of them): shown / next"
  echo "back buffer differ in"
  for sc in $LIMIT_SCENES; do
    for mode in preserve replay; do
      f=$OUT/limit-x86_64/$sc.$mode.0
      [ -s "$f" ] || continue
      awk -v sc="$(scene_label "$sc")" -v mode="$mode" '$1 == "pixels" && $2 == "library" {
        printf "%s pixels (%s, %s; %s of its %d jobs translucent)", $3 " / " $4, sc,
          (mode == "replay" ? "replaying" : "keeping the buffer"), ($7 < 0 ? "some" : $7), $8; exit}' "$f"
      echo ";"
    done
  done
  echo "a replay into the buffer that Mesa keeps blends every translucent job a second time."
  echo
  echo "Where the draws take their colour from: the minimal step's draws (and the merged ones) with"
  echo "GL's current colour set by \`glColor4f\` where it changes, against the same draws coloured from a"
  echo "colour array filled with the draw's colour (floats or bytes; for the untextured draws only,"
  echo "the array kept enabled across them and disabled for a textured one; for every draw; enabled and"
  echo "disabled around each untextured draw). \`bench/limit/frame_library.cpp colours\`, the variants in"
  echo "turn each round, $LIMIT_ROUNDS rounds, one run, llvmpipe on the calling thread; the ratio is the median of the"
  echo "rounds' ratios to the current colour's time (the quartiles after it); pixels against the current"
  echo "colour's frame (shown / back buffer):"
  echo
  echo "| ABI | frame | draws | colour from | time | **against the current colour** | pixels differing |"
  echo "|---|---|---|---|---:|---:|---:|"
  for abi in x86_64 i386; do
    for sc in $LIMIT_SCENES; do
      f=$OUT/limit-$abi/$sc.colours
      [ -s "$f" ] || continue
      awk -v abi="$abi" -v sc="$(scene_label "$sc")" '
        $1 == "pixels" {px[$2] = $3 " / " $4}
        $1 == "time" {t[$2] = $3; r[$2] = $7; lo[$2] = $8; hi[$2] = $9; order[++n] = $2}
        END {
          what["minimal"] = "current colour (glColor4f)"; what["minimal-float"] = "array of floats, untextured draws";
          what["minimal-byte"] = "array of bytes, untextured draws"; what["minimal-float-all"] = "array of floats, every draw";
          what["minimal-float-toggled"] = "array of floats, enabled around each untextured draw";
          what["batched"] = "current colour (glColor4f)"; what["batched-float"] = "array of floats, untextured draws";
          what["batched-float-all"] = "array of floats, every draw";
          for (i = 1; i <= n; i++) {k = order[i];
            printf "| %s | %s | %s | %s | %.2f ms | **%.3f** (%.3f to %.3f) | %s |\n", abi, sc,
              (k ~ /^batched/ ? "merged" : "one per job"), what[k], t[k] / 1000, r[k], lo[k], hi[k], px[k]}}' "$f"
    done
  done
  echo
  echo "Bytes round each colour to 1/255, which changes translucent pixels: the library uses floats."
  echo
}

# ---------------------------------------------------------------- 6: own code against the recorded stream

part6_abi() {  # ABI
  local abi=$1 bin=$ROOT/build/perf-$1/limit dir=$OUT/stream-$1
  rm -rf "$dir" && mkdir -p "$dir/cg"
  log "6 ($abi): recording the frame through the interposer"
  "$bin/frame_record" "$dir/frame.rec" >"$dir/calls.md" 2>"$dir/record.log" \
    || { cat "$dir/record.log" "$dir/calls.md" >&2; fail "frame_record ($abi)"; }
  log "6 ($abi): callgrind, library and replay"
  (cd "$dir/cg" && LP_NUM_THREADS=0 "${CALLGRIND[@]}" --callgrind-out-file=lib.out \
     "$bin/frame_library" mixed callgrind 4 >/dev/null 2>"$dir/cg-lib.log") || fail "callgrind of frame_library ($abi)"
  (cd "$dir/cg" && LP_NUM_THREADS=0 "${CALLGRIND[@]}" --callgrind-out-file=rep.out \
     "$bin/frame_replay" "$dir/frame.rec" callgrind 4 >/dev/null 2>"$dir/cg-rep.log") || fail "callgrind of frame_replay ($abi)"
  log "6 ($abi): callgrind, each kind of job"
  (cd "$dir/cg" && LP_NUM_THREADS=0 "${CALLGRIND[@]}" --callgrind-out-file=kinds.out \
     "$bin/frame_library" kinds callgrind 1 128 >/dev/null 2>"$dir/cg-kinds.log") || fail "callgrind of the kinds ($abi)"
  local p
  for p in lib rep; do cg_phases "$dir/cg" $p >"$dir/$p.phases"; done
  "$ROOT/bench/cgsum.pl" -s $(ls -v "$dir/cg"/kinds.out.[0-9]*) >"$dir/kinds.phases"
  log "6 ($abi): time, library and replay frame by frame in turn"
  : >"$dir/time.paired"
  for _ in 1 2 3; do
    LP_NUM_THREADS=0 "$bin/frame_library" paired "$dir/frame.rec" 40 2>/dev/null >>"$dir/time.paired" \
      || fail "frame_library paired ($abi)"
  done
  # In two processes, once with the allocator as it comes and once with the same settings.
  LP_NUM_THREADS=0 "$bin/frame_library" mixed time 10 2 2>/dev/null >"$dir/time.lib.default"
  LP_NUM_THREADS=0 "$bin/frame_replay" "$dir/frame.rec" time 10 2 2>/dev/null >"$dir/time.rep.default"
  GLIBC_TUNABLES=$MALLOC_TUNABLES LP_NUM_THREADS=0 "$bin/frame_library" mixed time 10 2 2>/dev/null >"$dir/time.lib.tuned"
  GLIBC_TUNABLES=$MALLOC_TUNABLES LP_NUM_THREADS=0 "$bin/frame_replay" "$dir/frame.rec" time 10 2 2>/dev/null >"$dir/time.rep.tuned"
}

part6_run() { part6_abi x86_64; part6_abi i386; }

part6_report() {
  local abi dir
  echo "## 6. The library's own code, against its recorded GL stream"
  echo
  echo "A frame of 1024 mixed jobs posted through the natives and flushed (the swap; the target keeps its buffer), against"
  echo "its own GL/EGL call stream, recorded through the interposer and issued again by a minimal"
  echo "program (\`frame_replay\`) on the same kind of window. Instructions: callgrind, llvmpipe on the"
  echo "calling thread, median of 3 frames (the frames agree to within the spread shown). Time: CPU"
  echo "time, the library's frame and the replay in turn on the library's target, median of 120 pairs"
  echo "(3 runs of 40)."
  echo
  echo "| ABI | instructions: library / limit | library | limit | spread between frames | time: library / limit | library | limit | library's own code per frame |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for abi in x86_64 i386; do
    dir=$OUT/stream-$abi
    [ -f "$dir/lib.phases" ] || continue
    local lib rep spread tl tr own
    lib=$(paste <(awk -F'\t' '$1=="post"{print $2}' "$dir/lib.phases") <(awk -F'\t' '$1=="flush"{print $2}' "$dir/lib.phases") | awk '{print $1+$2}' | median)
    rep=$(paste <(awk -F'\t' '$1=="post"{print $2}' "$dir/rep.phases") <(awk -F'\t' '$1=="flush"{print $2}' "$dir/rep.phases") | awk '{print $1+$2}' | median)
    spread=$(paste <(awk -F'\t' '$1=="post"{print $2}' "$dir/lib.phases") <(awk -F'\t' '$1=="flush"{print $2}' "$dir/lib.phases") | awk '{s=$1+$2; if (NR==1||s<lo) lo=s; if (NR==1||s>hi) hi=s} END {printf "%.2f%%", 100*(hi-lo)/lo}')
    own=$(paste <(awk -F'\t' '$1=="post"{print $3}' "$dir/lib.phases") <(awk -F'\t' '$1=="flush"{print $3}' "$dir/lib.phases") | awk '{print $1+$2}' | median)
    tl=$(awk '{print $1}' "$dir/time.paired" | median); tr=$(awk '{print $2}' "$dir/time.paired" | median)
    echo "| $abi | **$(ratio "$lib" "$rep")** | $(thousands "$lib") | $(thousands "$rep") | $spread | **$(awk '{print $3}' "$dir/time.paired" | median | awk '{printf "%.3f", $1}')** | $(awk -v v="$tl" 'BEGIN{printf "%.1f ms", v/1000}') | $(awk -v v="$tr" 'BEGIN{printf "%.1f ms", v/1000}') | $(thousands "$own") |"
  done
  echo
  echo "Instructions in the library's own code (\`libglesrender.so\`, outside Mesa and the VM stand-in),"
  echo "per job, from frames of 128 jobs of one kind (one colour, one clip); the replayed figure"
  echo "includes the job's share of the flush. GL calls per job from the recorded mixed frame."
  echo
  local header="| job kind | GL calls per job |" rule="|---|---:|"
  for abi in x86_64 i386; do
    [ -f "$OUT/stream-$abi/kinds.phases" ] || continue
    header+=" $abi posted | $abi replayed | $abi together |"; rule+="---:|---:|---:|"
  done
  echo "$header"; echo "$rule"
  local k name calls row
  for k in 0 1 2 3 4 5 6 7 8 9 10; do
    name=$(awk -v k="$k" 'BEGIN{split("filled rectangle|outlined rectangle|line|filled polygon|polyline|arc (6 points)|rounded rectangle (4 rows)|image (cached)|tiled image (cached)|transform|identity", n, "|"); print n[k+1]}')
    calls=$(awk -F'|' -v n="$name" '$2 == " " n " " {gsub(/ /, "", $4); print $4}' "$OUT/stream-x86_64/calls.md" 2>/dev/null)
    [ -n "$calls" ] || calls="(1 in the frame)"
    row="| $name | ${calls:-} |"
    for abi in x86_64 i386; do
      local f=$OUT/stream-$abi/kinds.phases
      [ -f "$f" ] || continue
      local p r
      p=$(awk -F'\t' -v l="post $k" '$1 == l {printf "%.0f", $3/128}' "$f")
      r=$(awk -F'\t' -v l="flush $k" '$1 == l {printf "%.0f", $3/128}' "$f")
      row+=" $p | $r | **$((p + r))** |"
    done
    echo "$row"
  done
  echo
  echo "A note on the heap. Run as two processes, the library's frame and the replay's differ in"
  echo "time for a reason neither the library nor the stream has a part in: with glibc's default trim"
  echo "threshold, the memory Mesa frees at the end of a frame is handed back to the kernel and faulted"
  echo "in again in the next, in one process and not in the other, depending on what each allocated"
  echo "before. CPU time per frame in separate processes (median of 20 frames) and the pages the"
  echo "kernel had to supply per frame:"
  echo
  echo "| ABI | allocator | library | replay | library / replay | page faults per frame: library | replay |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  for abi in x86_64 i386; do
    dir=$OUT/stream-$abi
    [ -f "$dir/time.lib.default" ] || continue
    local a b
    local setting label fa fb
    for setting in default tuned; do
      label="glibc's defaults"
      [ "$setting" = tuned ] && label="\`GLIBC_TUNABLES=$MALLOC_TUNABLES\`"
      read -r a fa <"$dir/time.lib.$setting"; read -r b fb <"$dir/time.rep.$setting"
      echo "| $abi | $label | $(awk -v v="$a" 'BEGIN{printf "%.1f ms", v/1000}') | $(awk -v v="$b" 'BEGIN{printf "%.1f ms", v/1000}') | $(ratio "$a" "$b") | $fa | $fb |"
    done
  done
  echo
  echo "A host that draws with llvmpipe gains by raising the trim threshold (\`mallopt(M_TRIM_THRESHOLD)\`"
  echo "or the tunable). The first table's times, frame by frame in turn on one target, are the"
  echo "comparison that holds."
  echo
  echo "GL calls of the recorded mixed frame (x86_64; i386 issues the same stream):"
  echo
  cat "$OUT/stream-x86_64/calls.md"
  echo
}

# ---------------------------------------------------------------- 2: through the real VM

part2_abi() {  # ABI
  log "2 ($1): frames of filled rectangles on the VM, library and yardsticks"
  LP_NUM_THREADS=0 run_java "$1" jobs >"$OUT/vm-$1.txt" 2>"$OUT/vm-$1.log" || fail "the VM benchmark ($1)"
}

part2_run() { part2_abi x86_64; part2_abi i386; }

part2_report() {
  echo "## 2. Through the real VM"
  echo
  echo "\`java/bench/glesbench/Bench.java\` on OpenJDK 17: frames of filled rectangles (8 to 40 pixels)"
  echo "through \`GLESRenderer.nativeFillRect\` and the flush (the queue flushes on its own every 1,024),"
  echo "against natives of the same signature in a library of the benchmark's own"
  echo "(\`bench/limit/floor_jni.cpp\`): an empty one (the JNI floor), one that only calls"
  echo "\`eglMakeCurrent\`, and one that issues the GL calls the library issues for the same frame"
  echo "directly (the clip's scissor box after each swap, and per rectangle \`eglMakeCurrent\` and one"
  echo "fan; replayed at its flush where the window does not keep its buffer, as the queue does). CPU"
  echo "nanoseconds of the calling thread per job (frame and flush included), llvmpipe on the calling"
  echo "thread (LP_NUM_THREADS=0), so GL includes the rasterisation; the direct calls and the library"
  echo "run in 15 pairs, one right after the other, and their ratio is the median of the pairs' ratios."
  echo "Pixels: after the pairs, a frame of the direct calls and one of the library, each from black"
  echo "buffers, compared (the window as the X server shows it / the back buffer after the flush), and"
  echo "the pixels the library's frame lit."
  echo
  echo "| ABI | jobs per frame | JNI floor | make current | GL (direct) | library | library / direct | jobs per second, library | pixels differing (shown / back) | pixels lit |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  local abi n
  for abi in x86_64 i386; do
    [ -f "$OUT/vm-$abi.txt" ] || continue
    for n in 100 1000 10000; do
      awk -v abi="$abi" -v n="$n" '$1 == n && $2 == "pixels" {ds = $3; db = $4; lit = $5; next}
        $1 == n {t[$2] = $3}
        END {same = (ds == 0 && db == 0 && lit > 0) ? "" : " (NOT THE SAME PIXELS)";
             printf "| %s | %d | %.0f ns | %.0f ns | %.0f ns | %.0f ns | **%.3f**%s | %.0f | %s / %s | %s |\n", abi, n,
             t["empty"], t["current"], t["direct"], t["library"], t["ratio"], same, 1e9 / t["library"],
             ds, db, lit}' \
        "$OUT/vm-$abi.txt"
    done
  done
  echo
  echo "Where a job's time goes (10,000 jobs per frame):"
  echo
  for abi in x86_64 i386; do
    [ -f "$OUT/vm-$abi.txt" ] || continue
    awk -v abi="$abi" '$1 == 10000 {t[$2] = $3}
      END {e = t["empty"]; c = t["current"] - e; g = t["direct"] - t["current"]; o = (t["ratio"] - 1) * t["direct"];
           t["library"] = t["direct"] * t["ratio"];
           printf "- %s: JNI %.0f ns (%.1f%%), making the target current %.0f ns (%.1f%%), GL %.0f ns (%.1f%%), our own code %.0f ns (%.1f%%).\n",
             abi, e, 100*e/t["library"], c, 100*c/t["library"], g, 100*g/t["library"], o, 100*o/t["library"]}' "$OUT/vm-$abi.txt"
  done
  echo "(Our own code here is the pairs' ratio less one, times the direct calls' time: a small"
  echo "difference of two noisy times. Part 1 counts it exactly, in instructions.)"
  echo
}

# ---------------------------------------------------------------- 3: texture cache

part3_abi() {  # ABI
  local abi=$1 bin=$ROOT/build/perf-$1/limit dir=$OUT/cache-$1
  rm -rf "$dir" && mkdir -p "$dir/cg"
  log "3 ($abi): texture cache, hits and evictions under callgrind"
  local n e l
  for n in 1 399; do
    (cd "$dir/cg" && "${CALLGRIND[@]}" --callgrind-out-file=hit$n.out "$bin/cache_bench" hit $n 100000 >/dev/null 2>&1) \
      || fail "cache_bench hit ($abi)"
    echo "hit $n $("$ROOT/bench/cgsum.pl" -s "$dir/cg/hit$n.out.1" | cut -f2-) $("$bin/cache_bench" hit $n 5000000 2>/dev/null)" >>"$dir/figures"
  done
  for e in 400 4000 40000; do
    for l in 1 0; do
      (cd "$dir/cg" && "${CALLGRIND[@]}" --callgrind-out-file=ev$e-$l.out "$bin/cache_bench" evict $e $l 2 >/dev/null 2>&1) \
        || fail "cache_bench evict ($abi)"
      echo "evict $e $l $("$ROOT/bench/cgsum.pl" -s "$dir/cg/ev$e-$l.out.1" | cut -f2-) $("$bin/cache_bench" evict $e $l 5 2>/dev/null)" >>"$dir/figures"
    done
  done
  if [ "$abi" = x86_64 ]; then
    log "3: texture cache, uploads of scripted runs"
    local p
    for p in scrolling hot random cyclic; do
      for l in 0 1; do
        echo "uploads $p $l $("$bin/cache_bench" uploads $p $l 2>/dev/null)" >>"$dir/figures" || fail "cache_bench uploads"
      done
    done
    "$ROOT/build/perf-x86_64/bench/texture_cache_bench" --benchmark_filter='BM_Hit' --benchmark_repetitions=5 \
      --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$dir/google-benchmark.csv" \
      || fail "texture_cache_bench"
  fi
}

part3_run() { part3_abi x86_64; part3_abi i386; }

part3_report() {
  echo "## 3. Texture cache"
  echo
  echo "\`bench/limit/cache_bench.cpp\` through the exported cache functions (1 KiB textures, GL names"
  echo "made and deleted in Mesa, no storage). Instructions: callgrind, the library's own and the"
  echo "total with Mesa's; time: CPU time."
  echo
  echo "| ABI | acquisition of a cached texture | library instructions | time |"
  echo "|---|---|---:|---:|"
  local abi
  for abi in x86_64 i386; do
    [ -f "$OUT/cache-$abi/figures" ] || continue
    awk -v abi="$abi" '$1 == "hit" {printf "| %s | %s | %.0f | %.1f ns |\n", abi,
         ($2 == 1 ? "the most recent one (at the tail)" : "the least recent of 399 (moved to the tail)"), $4 / 100000, $6}' \
      "$OUT/cache-$abi/figures"
  done
  if [ -f "$OUT/cache-x86_64/google-benchmark.csv" ]; then
    echo
    echo "The same in Google Benchmark (\`bench/texture_cache_bench.cpp\`, x86_64, median of 5):"
    awk -F, '/_median"?,/ {gsub(/"/, "", $1); sub(/_median/, "", $1); printf "%s %.1f ns; ", $1, $3}' \
      "$OUT/cache-x86_64/google-benchmark.csv"
    echo
  fi
  echo
  echo "Eviction as the table grows: a miss on a full table of textures of earlier frames. With load 1"
  echo "it frees one slot, with the default load 0 every slot not needed in this frame. The cost"
  echo "follows the slots freed, not the table:"
  echo
  echo "| ABI | table entries | load | slots freed per miss | library instructions per miss | per slot freed | with Mesa's, per slot freed | time per slot freed |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  for abi in x86_64 i386; do
    [ -f "$OUT/cache-$abi/figures" ] || continue
    awk -v abi="$abi" '$1 == "evict" {printf "| %s | %d | %d | %.0f | %.0f | %.1f | %.0f | %.0f ns |\n", abi, $2, $3, $8,
         $5 / 2, $5 / 2 / $8, $4 / 2 / $8, $7 / $8}' "$OUT/cache-$abi/figures"
  done
  echo
  echo "Uploads over 10,000 image draws (frames of 10 draws through \`nativeDrawImage\`, 40 images of"
  echo "64 x 64 RGBA, a budget of 320 KiB that holds 20 of them), against the fewest uploads any policy"
  echo "could make with room for 20 (evicting the image needed again latest, never one of this frame):"
  echo
  echo "| draws | uploads, load 0 (default) | uploads, load 1 | fewest possible | load 1 / fewest |"
  echo "|---|---:|---:|---:|---:|"
  awk '$1 == "uploads" {u[$2 " " $3] = $4; o[$2] = $5}
       END {split("scrolling hot random cyclic", p, " ");
            split("a scrolling list (10 of the 40 on screen; one more every 4 frames)|a hot set (8 of the images take 80% of the draws)|uniformly random|every image in turn", d, "|");
            for (i = 1; i <= 4; i++) printf "| %s | %d | %d | %d | %.2f |\n", d[i], u[p[i] " 0"], u[p[i] " 1"], o[p[i]], u[p[i] " 1"] / o[p[i]]}' \
    "$OUT/cache-x86_64/figures"
  echo
}

# ---------------------------------------------------------------- 4: partial updates

part4_run() {
  local bin=$ROOT/build/perf-x86_64/limit dir=$OUT/partial
  rm -rf "$dir" && mkdir -p "$dir"
  [ -x "$bin/partial_sdl" ] || fail "partial_sdl was not built (libsdl2-dev missing?)"
  log "4: partial updates against SDL2's renderer, on the window and on a pbuffer"
  local surface
  for surface in window pbuffer; do
    echo "$surface $("$bin/partial_library" check "$surface" 2>/dev/null)" >>"$dir/check"
  done
  local setting r b
  for setting in default tuned; do
    local envs=()
    [ "$setting" = tuned ] && envs=(LP_NUM_THREADS=0 GLIBC_TUNABLES=$MALLOC_TUNABLES)
    for r in 1 2 3; do
      for surface in window pbuffer; do
        echo "swap $surface $(env "${envs[@]}" "$bin/partial_library" swap 1.5 "$surface" 2>/dev/null)" >>"$dir/$setting"
        echo "pixel $surface $(env "${envs[@]}" "$bin/partial_library" pixel 1.5 "$surface" 2>/dev/null)" >>"$dir/$setting"
        echo "partial $surface $(env "${envs[@]}" "$bin/partial_library" partial 1.5 "$surface" 2>/dev/null)" >>"$dir/$setting"
      done
      echo "full window $(env "${envs[@]}" "$bin/partial_library" full 1.5 window 2>/dev/null)" >>"$dir/$setting"
      for b in 0 1; do
        echo "sdl$b window $(env "${envs[@]}" "$bin/partial_sdl" 1.5 "$b" window 2>>"$dir/sdl.log")" >>"$dir/$setting"
        echo "sdl$b pbuffer $(env "${envs[@]}" "$bin/partial_sdl" 1.5 "$b" texture 2>>"$dir/sdl.log")" >>"$dir/$setting"
      done
    done
  done
}

part4_report() {
  local dir=$OUT/partial
  echo "## 4. Partial updates"
  echo
  echo "A screen of 1,000 primitives (filled and outlined rectangles, lines, filled triangles in a"
  echo "grid of 20 x 19 pixel cells, 800 x 480; two of the eight colours translucent) of which 10 change"
  echo "colour per frame. The library's program (\`bench/limit/partial_library.cpp\`) posts only the"
  echo "changed cells, each under its own clip (background, then primitive), and flushes. SDL2"
  echo "$(dpkg-query -W -f='${Version}' libsdl2-dev 2>/dev/null) (\`bench/limit/partial_sdl.cpp\`, renderer \`opengles2\` over EGL,"
  echo "\`SDL_VIDEO_X11_FORCE_EGL\`, no vsync, same Xvfb) redraws the whole screen each frame, with"
  echo "\`SDL_HINT_RENDER_BATCHING\` off (what SDL does when a renderer is named) and on. Two surfaces:"
  echo "the X11 window, whose swap copies the whole frame to the X server; and a surface whose swap"
  echo "copies nothing: for the library a pbuffer of the window's configuration in place of the window"
  echo "(its swap is a no-op, \`glFinish\` presents), for SDL a target texture handed over with"
  echo "\`glFinish\`. Checks, after 200 partial frames: $(awk '{$1 = $1 ":"; print}' "$dir/check" 2>/dev/null | paste -sd';' | sed 's/;/; /g')"
  echo "(the screen against a whole redraw; each translucent filled cell against its colour blended once"
  echo "over the background). Frames per second, median of 3 runs of 1.5 s each, in turn (the library's"
  echo "lowest and highest run in brackets):"
  echo
  echo "The last two columns are ceilings of any frame, against SDL2 with batching on: a flush with"
  echo "nothing posted, and a frame of one 1 x 1 rectangle (what handing a frame that draws to llvmpipe"
  echo "costs, its threads' included)."
  echo
  echo "| setting | surface | library, partial | SDL2 whole screen, batching off | on | **library / SDL2** (off, on) | ceiling: flush of nothing / SDL2 (on) | ceiling: one pixel / SDL2 (on) |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|"
  local setting name surface
  for setting in default tuned; do
    [ -f "$dir/$setting" ] || continue
    if [ "$setting" = default ]; then name="as the machine comes"
    else name="llvmpipe on the calling thread, heap not trimmed"; fi
    for surface in window pbuffer; do
      local sw px pa s0 s1 label
      sw=$(awk -v s="$surface" '$1 == "swap" && $2 == s {print $3}' "$dir/$setting" | median)
      px=$(awk -v s="$surface" '$1 == "pixel" && $2 == s {print $3}' "$dir/$setting" | median)
      pa=$(awk -v s="$surface" '$1 == "partial" && $2 == s {print $3}' "$dir/$setting" | median)
      local range; range=$(awk -v s="$surface" '$1 == "partial" && $2 == s {if (lo == "" || $3 < lo) lo = $3; if (hi == "" || $3 > hi) hi = $3}
        END {printf "%.0f to %.0f", lo, hi}' "$dir/$setting")
      s0=$(awk -v s="$surface" '$1 == "sdl0" && $2 == s {print $3}' "$dir/$setting" | median)
      s1=$(awk -v s="$surface" '$1 == "sdl1" && $2 == s {print $3}' "$dir/$setting" | median)
      label="X11 window (the swap copies)"; [ "$surface" = pbuffer ] && label="no copy at the swap (pbuffer / target texture)"
      echo "| $name | $label | $pa ($range) | $s0 | $s1 | **$(awk -v a="$pa" -v b="$s0" 'BEGIN{printf "%.1fx", a/b}')**, **$(awk -v a="$pa" -v b="$s1" 'BEGIN{printf "%.1fx", a/b}')** | $(awk -v a="$sw" -v b="$s1" 'BEGIN{printf "%.0fx", a/b}') | $(awk -v a="$px" -v b="$s1" 'BEGIN{printf "%.1fx", a/b}') |"
    done
  done
  echo
  echo "For scale, the library redrawing the whole screen on the window: $(awk '$1 == "full" {print $3}' "$dir/default" 2>/dev/null | median) frames per second as the machine comes, $(awk '$1 == "full" {print $3}' "$dir/tuned" 2>/dev/null | median) on the calling thread."
  echo
}

# ---------------------------------------------------------------- 5: scaling and memory

part5_run() {
  log "5: 10,000 frames through the natives, the heap, global references, textures"
  # Cost per job by jobs per frame comes from part 2's figures.
  want 2 || part2_run
  "$ROOT/build/perf-x86_64/limit/frame_library" memory 10000 >"$OUT/memory-native.txt" 2>"$OUT/memory-native.log" \
    || fail "the native memory run"
  log "5: 10,000 frames on the VM, resident memory, global references, textures"
  run_java x86_64 memory 10000 >"$OUT/memory-x86_64.txt" 2>"$OUT/memory-x86_64.log" || fail "the VM memory run"
}

part5_report() {
  echo "## 5. Scaling and memory"
  echo
  echo "Cost per job from 100 to 10,000 jobs per frame (from part 2, nanoseconds per job beyond the"
  echo "frame's fixed cost, that is the swap of an empty frame spread over the frame's jobs):"
  echo
  echo "| ABI | variant | 100 | 1,000 | 10,000 | 10,000 / 100 |"
  echo "|---|---|---:|---:|---:|---:|"
  local abi v
  for abi in x86_64 i386; do
    [ -f "$OUT/vm-$abi.txt" ] || continue
    for v in direct library; do
      awk -v abi="$abi" -v v="$v" '$2 == v {t[$1] = $3 - $4 / $1}
        END {printf "| %s | %s | %.0f ns | %.0f ns | %.0f ns | %.3f |\n", abi, v, t[100], t[1000], t[10000], t[10000] / t[100]}' \
        "$OUT/vm-$abi.txt"
    done
  done
  echo
  echo "10,000 frames of 100 mixed jobs through the natives with the benchmark's JNIEnv (x86_64; the"
  echo "first 100 jobs of part 1's frame with a transform and its reset; every tenth frame one image"
  echo "given up the producer's way and a new one made). Bytes in use on the heap (glibc's"
  echo "\`mallinfo2\`: the library's, Mesa's and the program's), global references the library holds:"
  echo
  echo "| frame | heap in use | global references held | GL textures alive | bytes in the texture cache |"
  echo "|---:|---:|---:|---:|---:|"
  awk '{printf "| %d | %d | %d | %d | %d |\n", $1, $2, $3, $4, $5}' "$OUT/memory-native.txt"
  awk '{f[NR] = $1; m[NR] = $2} END {printf "\nHeap in use, frame %d to %d: %+d bytes (%.3f bytes per job).\n", f[1], f[NR], m[NR] - m[1], (m[NR] - m[1]) / ((f[NR] - f[1]) * 100)}' "$OUT/memory-native.txt"
  echo
  echo "10,000 frames of 100 mixed jobs on the VM (x86_64; rectangles, lines, polygons and arcs from a"
  echo "fresh array per call, a transform, images from the cache; every tenth frame one image given up"
  echo "and a new one made), heap fixed at 64 MiB:"
  echo
  echo "| frame | resident memory | JNI global references (whole VM) | GL textures alive | bytes in the texture cache |"
  echo "|---:|---:|---:|---:|---:|"
  awk '{printf "| %d | %d KiB | %d | %d | %d |\n", $1, $2, $3, $4, $5}' "$OUT/memory-x86_64.txt"
  awk '{f[NR] = $1; r[NR] = $2; g[NR] = $3; t[NR] = $4}
       END {printf "\nResident memory of the whole VM, frame %d to %d: %+d KiB (%.2f bytes per job). ", f[2], f[NR], r[NR] - r[2], (r[NR] - r[2]) * 1024 / ((f[NR] - f[2]) * 100);
            printf "Global references from frame %d on: %d to %d; textures: %d to %d.\n", f[2], g[2], g[NR], t[2], t[NR]}' "$OUT/memory-x86_64.txt"
  echo
}

# ---------------------------------------------------------------- 8: Swing paint traffic

# The demo's Swing tree (a form, a table of 200 rows scrolling one row a frame, a progress bar
# moving, a tree; Metal, text antialiasing off), frame after frame, by
# java/bench/glesswing/SwingBench: through the toolkit's Graphics into the library's window, and
# by Swing into a JFrame of the same size through the JDK's own pipelines (the default one, X11
# with XRender, and the OpenGL one on Mesa), on the same Xvfb, in turn; each repainted whole and
# partially (the layer through GLESRepaintManager, the JDK by its own RepaintManager's dirty
# regions). Then the layer's GL and EGL calls of its first frame and of steady ones, whole and
# partial, recorded on the VM through the test interposer (and bench/limit/call_tally.cpp for the
# functions the interposer does not define), counted by part8_count.
SWING_SECONDS=3
SWING_ROUNDS=5
SWING_SIZE="800 480"
SWING_COUNT_FRAMES=60  # the last three of them are the steady frames counted
# Each is run whole and partial ("MODE-partial"), in this order, in every round.
SWING_MODES="layer default opengl"

# The calls of a file that SwingBench's counts mode wrote (sections "== post N" and "== flush N",
# each a call a line as the interposer writes it, or "+ FUNCTION COUNT" for calls tallied by
# name), one line per frame:
#   N calls queries arrays elements state pointers swaps uploads swaps-at-posting unknown-draws
#     calls-at-the-flush
# Counted as part 1 counts its frames (bench/limit/limit_ops.cpp): draws are glDrawArrays and
# glDrawElements; state calls are every call that is not a draw, the swap, a pointer call
# (glVertexPointer, glColorPointer, glTexCoordPointer) or a query (glGet*, eglGet*, eglQuery*,
# which read and set nothing: part 1's frames leave them out, here they are counted apart). Uploads
# (glTexImage2D, glTexSubImage2D) are state calls, also counted apart. "unknown-draws" counts calls
# named glDraw* that are not counted as draws (0, or the counting is wrong).
part8_count() {  # FILE
  awk '
    function kind(f) {
      if (f == "glDrawArrays") return "arrays"
      if (f == "glDrawElements") return "elements"
      if (f == "eglSwapBuffers") return "swap"
      if (f ~ /^gl(Vertex|Color|TexCoord)Pointer$/) return "pointers"
      if (f ~ /^(glGet|eglGet|eglQuery)/) return "queries"
      return "state"
    }
    function add(f, k, section) {
      k = kind(f); c[fr, k] += n_; c[fr, "calls"] += n_
      if (f == "glTexImage2D" || f == "glTexSubImage2D") c[fr, "uploads"] += n_
      if (k == "swap" && section == "post") c[fr, "postswaps"] += n_
      if (section == "flush") c[fr, "flush"] += n_
      if (f ~ /^glDraw/ && k != "arrays" && k != "elements") c[fr, "unknown"] += n_
    }
    $1 == "==" {section = $2; fr = $3; if (!(fr in seen)) {seen[fr] = 1; order[++frames] = fr}; next}
    $1 == "+" {n_ = $3; add($2, "", section); next}
    {f = $0; sub(/\(.*/, "", f); n_ = 1; add(f, "", section)}
    END {
      for (i = 1; i <= frames; i++) {
        fr = order[i]
        printf "%s %d %d %d %d %d %d %d %d %d %d %d\n", fr, c[fr, "calls"], c[fr, "queries"], c[fr, "arrays"],
          c[fr, "elements"], c[fr, "state"], c[fr, "pointers"], c[fr, "swap"], c[fr, "uploads"],
          c[fr, "postswaps"], c[fr, "unknown"], c[fr, "flush"]
      }
    }' "$1"
}

# part8_count on a frame whose figures are known: every kind of call, both kinds of draw, calls
# tallied by name, the swap at the flush.
part8_check_count() {
  local dir=$1 got want="7 9 3 1 1 2 1 1 1 0 0 1"
  cat >"$dir/count-check.calls" <<'CALLS'
== post 7
glEnable(0x0DE1)
glVertexPointer(2, 0x1406, 0, ptr)
glDrawArrays(0x0004, 0, 6)
glTexSubImage2D(0x0DE1, 0, 0, 0, 4, 4, 0x1908, 0x1401, ptr)
glDrawElements(0x0004, 6, 0x1403)
glGetError() -> 0x0000
+ glGetFloatv 2
== flush 7
eglSwapBuffers(ptr)
CALLS
  got=$(part8_count "$dir/count-check.calls")
  [ "$got" = "$want" ] || fail "part 8's call count of a known frame: \"$got\", not \"$want\""
}

# Every GL and EGL function that the library and its host import is recorded by the interposer or
# tallied by call_tally: else the figures would leave its calls out.
part8_check_coverage() {
  local b=$ROOT/build/perf-x86_64 seen missing
  seen=$(nm -D --defined-only "$b/limit/liblimit_interposer.so" "$b/limit/libcall_tally.so" | awk '{print $NF}' | sort -u)
  missing=$(nm -D --undefined-only "$b/native/libglesrender.so" "$b/host/libglesrenderhost.so" | awk '{print $NF}' \
    | sed 's/@.*//' | grep -E '^e?gl[A-Z]' | sort -u | comm -23 - <(echo "$seen"))
  [ -z "$missing" ] || fail "part 8 would not see the library's calls of: $(echo $missing) (add them to bench/limit/call_tally.cpp)"
}

# The layer's first frame and its last three through the interposer, counted, and checked: each
# frame has its one swap, at the flush; it draws and sets state; no draw goes uncounted; and the
# steady frames agree with each other to within 2% (the table scrolls a row a frame). With
# "partial", frames painted through the repaint manager (the first whole), into files named
# "-partial".
part8_counts() {  # DIR [partial]
  local dir=$1 how=${2:-} b=$ROOT/build/perf-x86_64 sfx=""
  [ -n "$how" ] && sfx=-$how
  log "8: the layer's GL and EGL calls${how:+ ($how)}, frame 1 and frames $((SWING_COUNT_FRAMES - 2)) to $SWING_COUNT_FRAMES"
  rm -f "$dir/frames$sfx.calls"
  # shellcheck disable=SC2086
  LD_PRELOAD="$b/limit/liblimit_interposer.so $b/limit/libcall_tally.so" "$JDK_AMD64/bin/java" -Djava.awt.headless=true \
    "${JAVA_MODULE_OPTS[@]}" -Dglesrender.library="$b/native/libglesrender.so" \
    -Dglesrender.host.library="$b/host/libglesrenderhost.so" -Dglesswing.counts.library="$b/limit/libglesbenchcounts.so" \
    -cp "$JAVA_CLASSES/host:$JAVA_CLASSES/bench" glesswing.SwingBench counts "$SWING_COUNT_FRAMES" $SWING_SIZE \
    "$dir/frames$sfx.calls" $how >"$dir/counts$sfx.log" 2>&1 || fail "SwingBench counts $how (see $dir/counts$sfx.log)"
  part8_count "$dir/frames$sfx.calls" >"$dir/counts$sfx"
  awk '$1 == "graphics" {print $2, $3}' "$dir/counts$sfx.log" >"$dir/graphics$sfx"
  awk -v first=1 -v frames="$SWING_COUNT_FRAMES" '
    {n++; fr[n] = $1; calls[n] = $2; draws[n] = $4 + $5; state[n] = $6}
    $8 != 1 {print "frame " $1 " has " $8 " swaps, not 1"; bad = 1}
    $10 != 0 {print "frame " $1 " swaps while it is posted"; bad = 1}
    $4 + $5 <= 0 || $6 <= 0 {print "frame " $1 " has " $4 + $5 " draws and " $6 " state calls"; bad = 1}
    $11 != 0 {print "frame " $1 " has " $11 " glDraw* calls not counted as draws"; bad = 1}
    END {
      if (n != 4 || fr[1] != first || fr[2] != frames - 2 || fr[4] != frames) {print "recorded frames " fr[1] " " fr[2] " " fr[3] " " fr[4] ", not the first and the last three"; bad = 1}
      for (i = 2; i <= n; i++) for (j = 2; j <= n; j++) {
        if (calls[i] - calls[j] > 0.02 * calls[i]) {print "steady frames " fr[i] " and " fr[j] " differ: " calls[i] " and " calls[j] " calls"; bad = 1}
        if (draws[i] - draws[j] > 0.02 * draws[i]) {print "steady frames " fr[i] " and " fr[j] " differ: " draws[i] " and " draws[j] " draws"; bad = 1}
      }
      exit bad}' "$dir/counts$sfx" >"$dir/counts$sfx.check" || fail "part 8's recorded frames${how:+ ($how)}: $(cat "$dir/counts$sfx.check")"
}

part8_run() {
  local dir=$OUT/swing b=$ROOT/build/perf-x86_64 java=$JDK_AMD64/bin/java r mode
  rm -rf "$dir" && mkdir -p "$dir"
  part8_check_count "$dir"
  part8_check_coverage
  part8_counts "$dir"
  part8_counts "$dir" partial
  log "8: Swing paint traffic, the layer against the JDK's pipelines, whole and partial ($SWING_ROUNDS rounds of ${SWING_SECONDS} s)"
  for r in $(seq "$SWING_ROUNDS"); do
    load_mark "$dir/load" "round-$r"
    for pipeline in $SWING_MODES; do
      for how in whole partial; do
        local opts=() kind=window line mode=$pipeline arg=""
        [ "$how" = partial ] && mode=$pipeline-partial arg=partial
        case $pipeline in
          layer) opts=(-Djava.awt.headless=true) kind=layer ;;
          opengl) opts=(-Dsun.java2d.opengl=True) ;;  # True: the JDK says whether it took
        esac
        # shellcheck disable=SC2086
        "$java" "${opts[@]}" "${JAVA_MODULE_OPTS[@]}" -Dglesrender.library="$b/native/libglesrender.so" \
          -Dglesrender.host.library="$b/host/libglesrenderhost.so" -cp "$JAVA_CLASSES/host:$JAVA_CLASSES/bench" \
          glesswing.SwingBench "$kind" "$SWING_SECONDS" $SWING_SIZE $arg >>"$dir/$mode.log" 2>&1 \
          || fail "SwingBench $mode (see $dir/$mode.log)"
        line=$(grep '^fps' "$dir/$mode.log" | tail -1)
        echo "$mode $line" >>"$dir/figures"
      done
    done
  done
  load_mark "$dir/load" end
  for mode in opengl opengl-partial; do
    grep -q 'OpenGL pipeline enabled' "$dir/$mode.log" || fail "the JDK's OpenGL pipeline did not start (see $dir/$mode.log)"
  done
  part8_cpu_run
}

# The layer's frames counted (part8_counts), whole and partial, beside its frames per second.
part8_report_counts() {
  local dir=$OUT/swing how sfx mode fps
  [ -s "$dir/counts" ] || { echo "(The layer's GL and EGL calls were not recorded.)"; echo; return; }
  echo "The layer's GL and EGL calls per frame, device-independent: recorded on the VM with the test"
  echo "interposer preloaded (each call in order; \`bench/limit/call_tally.cpp\` counts by name the"
  echo "functions the interposer does not define, so that every GL and EGL function the library imports"
  echo "is seen), from the start of a frame's painting to the end of its flush, for the first frame and"
  echo "for frames $((SWING_COUNT_FRAMES - 2)) to $SWING_COUNT_FRAMES of a run (steady: the median of the three, which agree to within"
  echo "2%), once repainting whole and once partially (through \`GLESRepaintManager\`: its first frame is"
  echo "whole, the steady ones paint the regions Swing marked dirty). Counted as part 1 counts its frames:"
  echo "draws are \`glDrawArrays\` and \`glDrawElements\`; state calls are all but the draws, the swap, the"
  echo "pointer calls (\`gl{Vertex,Color,TexCoord}Pointer\`) and the queries (\`glGet*\`, \`eglGet*\`,"
  echo "\`eglQuery*\`). Part 1's frames leave queries out: its figures of GL and EGL calls compare with this"
  echo "table's less its queries; they count a frame's calls at posting and its swap, where this table"
  echo "counts all of its flush's calls (the steady whole frame's flush: $(awk 'NR > 1 {print $12}' "$dir/counts" | median) calls)."
  echo
  echo "| frame | Graphics calls | GL and EGL calls | queries among them | draws (arrays + elements) | state calls | texture uploads among them | pointer calls | swaps |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for how in whole partial; do
    sfx=""; [ "$how" = partial ] && sfx=-partial
    [ -s "$dir/counts$sfx" ] || continue
    awk -v last="$SWING_COUNT_FRAMES" -v how="$how" 'NR == FNR {g[$1] = $2; next}
      function med(a, b, c) {return a + b + c - (a < b ? (a < c ? a : c) : (b < c ? b : c)) - (a > b ? (a > c ? a : c) : (b > c ? b : c))}
      {n++; for (k = 1; k <= 11; k++) v[n, k] = $k; gr[n] = g[$1]}
      END {
        printf "| %s: the first%s | %d | %d | %d | **%d** (%d + %d) | %d | %d | %d | %d |\n", how,
          (how == "partial" ? " (whole)" : ""), gr[1], v[1, 2], v[1, 3],
          v[1, 4] + v[1, 5], v[1, 4], v[1, 5], v[1, 6], v[1, 9], v[1, 7], v[1, 8]
        for (k = 2; k <= 9; k++) m[k] = med(v[2, k], v[3, k], v[4, k])
        printf "| %s: steady (%d to %d) | %d | **%d** | %d | **%d** (%d + %d) | **%d** | %d | %d | %d |\n", how, last - 2, last,
          med(gr[2], gr[3], gr[4]), m[2], m[3], m[4] + m[5], m[4], m[5], m[6], m[9], m[7], m[8]
      }' "$dir/graphics$sfx" "$dir/counts$sfx"
  done
  echo
  for how in whole partial; do
    sfx=""; mode=layer; [ "$how" = partial ] && sfx=-partial mode=layer-partial
    [ -s "$dir/counts$sfx" ] || continue
    fps=$(awk -v m="$mode" '$1 == m {print $3}' "$dir/figures" | median)
    local per
    per=$(awk -v fps="$fps" 'NR > 1 {c[NR] = $2; d[NR] = $4 + $5; s[NR] = $6}
      function med(a, b, c) {return a + b + c - (a < b ? (a < c ? a : c) : (b < c ? b : c)) - (a > b ? (a > c ? a : c) : (b > c ? b : c))}
      END {print fps * med(c[2], c[3], c[4]), fps * med(d[2], d[3], d[4]), fps * med(s[2], s[3], s[4])}' "$dir/counts$sfx")
    # shellcheck disable=SC2086
    set -- $per
    echo "Repainting $how, at the layer's median of $(printf %.0f "$fps") frames per second, the steady frame makes"
    echo "$(thousands "$1") GL and EGL calls, $(thousands "$2") draws and $(thousands "$3") state calls a second."
    echo
  done
}

# Figures of one mode: "median lowest highest" of the frames per second over the rounds.
part8_spread() {  # MODE
  awk -v m="$1" '$1 == m {print $3}' "$OUT/swing/figures" | sort -g \
    | awk '{v[NR] = $1} END {if (NR == 0) {print "nan nan nan"; exit}
                             printf "%s %s %s\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR]}'
}

# The ratio A / B of the frames per second, round by round (the runs of a round follow each other:
# less noise on a shared machine than a ratio of medians): "median lowest highest".
part8_ratio() {  # MODE-A MODE-B
  awk -v a="$1" -v b="$2" '$1 == "layer" {r++} $1 == a {x[r] = $3} $1 == b {y[r] = $3}
      END {for (i = 1; i <= r; i++) if (y[i] > 0 && x[i] > 0) print x[i] / y[i]}' "$OUT/swing/figures" | sort -g \
    | awk '{v[NR] = $1} END {if (NR == 0) {print "nan nan nan"; exit}
                             printf "%s %s %s\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR]}'
}

part8_report() {
  local dir=$OUT/swing
  echo "## 8. Swing paint traffic"
  echo
  echo "The demo's Swing tree (\`java/demo/src/com/kovel/demo/SwingScene.java\`: a form, a table of 200"
  echo "rows scrolling one row a frame, a progress bar moving, a tree; Metal, text antialiasing off),"
  echo "${SWING_SIZE/ /x} pixels, frame after frame by \`java/bench/glesswing/SwingBench.java\` on the amd64 VM: through"
  echo "the toolkit's Graphics into the library's window (each frame flushed), and by Swing into a JFrame"
  echo "of the same size through the JDK's own pipelines (Swing's back buffer, then the window; each frame"
  echo "ends with \`Toolkit.sync()\`), on the same Xvfb, in turn. Whole: the layer paints the whole tree"
  echo "over a white fill, the JDK's windows \`paintImmediately\` the whole root. Partial: the layer paints"
  echo "the regions Swing marked dirty through \`GLESRepaintManager\` (each under its clip, one flush a"
  echo "frame; the table's viewport, the scroll bar's thumb, the selected rows, the progress bar); the"
  echo "JDK's windows let Swing's own RepaintManager paint its dirty regions (\`paintDirtyRegions()\` on the"
  echo "event thread after the update; there the moved table is blitted by \`copyArea\` and only the row"
  echo "it uncovers painted, as Swing does in a window with a peer). Frames per second, median of"
  echo "$SWING_ROUNDS runs of $SWING_SECONDS s (lowest and highest in brackets); ratios of frames per second, taken round by round,"
  echo "their median and range:"
  echo
  echo "| pipeline | whole | partial | partial against whole | the layer against it, whole | the layer against it, partial |"
  echo "|---|---:|---:|---:|---:|---:|"
  local mode name
  for mode in $SWING_MODES; do
    case $mode in
      layer) name="the toolkit's Graphics through the library (llvmpipe)" ;;
      default) name="the JDK's default pipeline (X11 and XRender, drawn by Xvfb)" ;;
      opengl) name="the JDK's OpenGL pipeline (\`-Dsun.java2d.opengl=true\`, Mesa llvmpipe over GLX)" ;;
    esac
    local w p pw lw lp
    w=$(part8_spread "$mode"); p=$(part8_spread "$mode-partial"); pw=$(part8_ratio "$mode-partial" "$mode")
    if [ "$mode" = layer ]; then lw="" lp=""
    else lw=$(part8_ratio layer "$mode"); lp=$(part8_ratio layer-partial "$mode-partial"); fi
    awk -v name="$name" -v w="$w" -v p="$p" -v pw="$pw" -v lw="$lw" -v lp="$lp" '
      function fps(s, a) {split(s, a, " "); return sprintf("**%.0f** (%.0f to %.0f)", a[1], a[2], a[3])}
      function x(s, a) {if (s == "") return "-"; split(s, a, " "); return sprintf("**%.2fx** (%.2f to %.2f)", a[1], a[2], a[3])}
      BEGIN {printf "| %s | %s | %s | %s | %s | %s |\n", name, fps(w), fps(p), x(pw), x(lw), x(lp)}'
  done
  echo
  awk '$1 == "layer-partial" {for (i = 12; i < NF; i++) if ($i == "pixels") print $(i + 1)}' "$dir/figures" | median \
    | awk -v size="$SWING_SIZE" '{split(size, s, " "); if ($1 != "nan") printf "A partial frame of the layer paints %.0f pixels, %.1f%% of the window (median run).\n\n", $1, 100 * $1 / (s[1] * s[2])}'
  load_summary "$dir/load"
  echo
  part8_report_counts
  local how
  for how in whole partial; do
    mode=layer; [ "$how" = partial ] && mode=layer-partial
    echo "Graphics calls per frame through the layer repainting $how, by path (median run):"
    echo
    awk -v m="$mode" '$1 == m {print}' "$dir/figures" | sort -k3 -g | awk -v n="$SWING_ROUNDS" 'NR == int((n + 1) / 2) {
        printf "%.0f calls: %.0f by the natives, %.0f by the fallback. Natives: ", $7, $9, $11
        sep = ""
        for (i = 12; i < NF; i += 2) if ($(i + 1) > 0 && $i ~ /^native\./) {sub(/^native\./, "", $i); printf "%s%s %.1f", sep, $i, $(i + 1); sep = ", "}
        printf ". Fallbacks: "; sep = ""
        for (i = 12; i < NF; i += 2) if ($(i + 1) > 0 && $i ~ /^fallback\./) {sub(/^fallback\./, "", $i); printf "%s%s %.1f", sep, $i, $(i + 1); sep = ", "}
        print "." }'
    echo
  done
  part8_cpu_report
}

# The layer's processor time per frame without the rasteriser (part 8's second half).
# shellcheck source=part8_cpu.sh
source "$ROOT/bench/part8_cpu.sh"

# ---------------------------------------------------------------- 10: the Swing frame on armhf
# shellcheck source=part10_swing_armhf.sh
source "$ROOT/bench/part10_swing_armhf.sh"

# ---------------------------------------------------------------- main

if [ -z "${PERF_REPORT_ONLY:-}" ]; then
  deps
  build x86_64
  build i386
  build_java
  start_xvfb perf "$OUT"
  log "display $DISPLAY"
fi

for part in $ALL_PARTS; do
  want "$part" || continue
  [ -n "${PERF_REPORT_ONLY:-}" ] || "part${part}_run"
  "part${part}_report" >"$OUT/part$part.md"
done

{
  echo "# Performance: the library against the limit"
  echo
  echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo); $(. /etc/os-release; echo "$PRETTY_NAME"); Mesa $(dpkg-query -W -f='${Version}\n' libgl1-mesa-dri 2>/dev/null | head -1) llvmpipe under Xvfb; $(date -u +%Y-%m-%d). Command: \`bash bench/run.sh\` ($( [ -n "${PERF_REPORT_ONLY:-}" ] && echo "this report made again from the raw figures of the last run" || echo "$(( $(date +%s) - START )) s"))."
  echo
  for part in $ALL_PARTS; do [ -f "$OUT/part$part.md" ] && want "$part" && cat "$OUT/part$part.md"; done
} >"$OUT/report.md"
cat "$OUT/report.md"
