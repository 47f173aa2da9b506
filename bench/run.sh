#!/usr/bin/env bash
# The library measured against the limit, side by side in one run, as a Markdown report.
#
#   bash bench/run.sh            everything (about 10 minutes); the report goes to stdout and to
#                                build/perf-results/report.md, the raw figures next to it
#   PERF_PARTS="1 3" bash bench/run.sh    only some parts (1 limit, 2 VM, 3 cache, 4 partial
#                                         updates, 5 scaling and memory)
#
# Builds what it needs first (x86_64 and i386 release builds in build/perf-x86_64 and
# build/perf-i386; installs missing Debian packages through scripts/install-deps.sh). Starts its
# own Xvfb. Ratios are what to read: absolute times on a shared machine are noise, and the
# instruction counts come from callgrind with llvmpipe on the calling thread (LP_NUM_THREADS=0),
# which repeat to the instruction from frame to frame.
set -uo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/perf-results
PARTS=${PERF_PARTS:-1 2 3 4 5}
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
  [ "$abi" = x86_64 ] && targets+=(texture_cache_bench queue_bench)
  log "building $abi release in build/perf-$abi"
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${tc[@]}" >"$OUT/build-$abi.log" 2>&1 \
    && cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" >>"$OUT/build-$abi.log" 2>&1 \
    && cmake -S "$ROOT/bench/limit" -B "$dir/limit" -DGLESRENDER_BUILD="$dir" "${tc[@]}" \
         >>"$OUT/build-$abi.log" 2>&1 \
    && cmake --build "$dir/limit" -j"$(nproc)" >>"$OUT/build-$abi.log" 2>&1 \
    || fail "building $abi (see $OUT/build-$abi.log)"
}

# The toolkit's classes as a patch of java.desktop (as scripts/test-java.sh compiles them), the
# host's classes and the benchmark program, once for both VMs.
JAVA_CLASSES=$ROOT/build/perf-java
JAVA_MODULE_OPTS=(--patch-module java.desktop="$JAVA_CLASSES/patch"
  --add-exports java.desktop/com.kovel=ALL-UNNAMED --add-exports java.desktop/com.kovel.lwuit.gles=ALL-UNNAMED)
build_java() {
  log "compiling the Java benchmark in build/perf-java"
  rm -rf "$JAVA_CLASSES" && mkdir -p "$JAVA_CLASSES"/{patch,host,bench}
  local javac=$JDK_AMD64/bin/javac
  "$javac" --patch-module java.desktop="$ROOT/java/src" -d "$JAVA_CLASSES/patch" \
      $(find "$ROOT/java/src" -name '*.java') >"$OUT/build-java.log" 2>&1 \
    && "$javac" "${JAVA_MODULE_OPTS[@]}" -d "$JAVA_CLASSES/host" $(find "$ROOT/host/java" -name '*.java') \
         >>"$OUT/build-java.log" 2>&1 \
    && "$javac" "${JAVA_MODULE_OPTS[@]}" -cp "$JAVA_CLASSES/host" -d "$JAVA_CLASSES/bench" \
         $(find "$ROOT/java/bench" -name '*.java') >>"$OUT/build-java.log" 2>&1 \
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
    -cp "$JAVA_CLASSES/host:$JAVA_CLASSES/bench" glesbench.Bench "$@"
}

# An X server of our own (scripts/xvfb.sh), unless the caller has a display.
# shellcheck source=../scripts/xvfb.sh
source "$ROOT/scripts/xvfb.sh"

# Median of numbers on stdin.
median() { sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "nan"; else if (NR % 2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.3f", a/b; else print "nan"}'; }
thousands() { awk -v n="$1" 'BEGIN {s=sprintf("%.0f", n); r=""; while (length(s) > 3) {r="," substr(s, length(s)-2) r; s=substr(s, 1, length(s)-3)} print s r}'; }

# Per-phase figures of callgrind dumps: "label total library program" for the dumps of one run,
# the first frame of each label left out (it still settles Mesa's buffers).
cg_phases() {  # DIR PREFIX
  "$ROOT/bench/cgsum.pl" -s $(ls -v "$1/$2".out.[0-9]* 2>/dev/null) | awk -F'\t' '
    {n[$1]++; if (n[$1] > 1) print $1 "\t" $2 "\t" $3 "\t" $4}'
}
# Median of column COLUMN (2 total, 3 library, 4 program) for LABEL.
cg_median() { awk -F'\t' -v l="$3" -v c="$4" '$1 == l {print $c}' "$1/$2.phases" | median; }

# ---------------------------------------------------------------- 1: the limit

part1_abi() {  # ABI
  local abi=$1 bin=$ROOT/build/perf-$1/limit dir=$OUT/limit-$1
  rm -rf "$dir" && mkdir -p "$dir/cg"
  log "1 ($abi): recording the frame through the interposer"
  "$bin/frame_record" "$dir/frame.rec" >"$dir/calls.md" 2>"$dir/record.log" \
    || { cat "$dir/record.log" "$dir/calls.md" >&2; fail "frame_record ($abi)"; }
  log "1 ($abi): callgrind, library and replay"
  (cd "$dir/cg" && LP_NUM_THREADS=0 "${CALLGRIND[@]}" --callgrind-out-file=lib.out \
     "$bin/frame_library" mixed callgrind 4 >/dev/null 2>"$dir/cg-lib.log") || fail "callgrind of frame_library ($abi)"
  (cd "$dir/cg" && LP_NUM_THREADS=0 "${CALLGRIND[@]}" --callgrind-out-file=rep.out \
     "$bin/frame_replay" "$dir/frame.rec" callgrind 4 >/dev/null 2>"$dir/cg-rep.log") || fail "callgrind of frame_replay ($abi)"
  log "1 ($abi): callgrind, each kind of job"
  (cd "$dir/cg" && LP_NUM_THREADS=0 "${CALLGRIND[@]}" --callgrind-out-file=kinds.out \
     "$bin/frame_library" kinds callgrind 1 128 >/dev/null 2>"$dir/cg-kinds.log") || fail "callgrind of the kinds ($abi)"
  for p in lib rep; do cg_phases "$dir/cg" $p >"$dir/$p.phases"; done
  "$ROOT/bench/cgsum.pl" -s $(ls -v "$dir/cg"/kinds.out.[0-9]*) >"$dir/kinds.phases"
  log "1 ($abi): time, library and replay frame by frame in turn"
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

part1_report() {
  local abi dir
  echo "## 1. Library overhead against the limit"
  echo
  echo "A frame of 1024 mixed jobs posted through the natives and flushed (swap and replay), against"
  echo "its own GL/EGL call stream, recorded through the interposer and issued again by a minimal"
  echo "program (\`frame_replay\`) on the same kind of window. Instructions: callgrind, llvmpipe on the"
  echo "calling thread, median of 3 frames (the frames agree to within the spread shown). Time: CPU"
  echo "time, the library's frame and the replay in turn on the library's target, median of 120 pairs"
  echo "(3 runs of 40)."
  echo
  echo "| ABI | instructions: library / limit | library | limit | spread between frames | time: library / limit | library | limit | library's own code per frame |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  for abi in x86_64 i386; do
    dir=$OUT/limit-$abi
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
    [ -f "$OUT/limit-$abi/kinds.phases" ] || continue
    header+=" $abi posted | $abi replayed | $abi together |"; rule+="---:|---:|---:|"
  done
  echo "$header"; echo "$rule"
  local k name calls row
  for k in 0 1 2 3 4 5 6 7 8 9 10; do
    name=$(awk -v k="$k" 'BEGIN{split("filled rectangle|outlined rectangle|line|filled polygon|polyline|arc (6 points)|rounded rectangle (4 rows)|image (cached)|tiled image (cached)|transform|identity", n, "|"); print n[k+1]}')
    calls=$(awk -F'|' -v n="$name" '$2 == " " n " " {gsub(/ /, "", $4); print $4}' "$OUT/limit-x86_64/calls.md" 2>/dev/null)
    [ -n "$calls" ] || calls="(1 in the frame)"
    row="| $name | ${calls:-} |"
    for abi in x86_64 i386; do
      local f=$OUT/limit-$abi/kinds.phases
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
    dir=$OUT/limit-$abi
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
  cat "$OUT/limit-x86_64/calls.md"
  echo
}

# ---------------------------------------------------------------- 2: through the real VM

part2_abi() {  # ABI
  log "2 ($1): frames of filled rectangles on the VM, library and yardsticks"
  LP_NUM_THREADS=0 run_java "$1" jobs >"$OUT/vm-$1.txt" 2>"$OUT/vm-$1.log" || fail "the VM benchmark ($1)"
}

part2_report() {
  echo "## 2. Through the real VM"
  echo
  echo "\`java/bench/glesbench/Bench.java\` on OpenJDK 17: frames of filled rectangles (8 to 40 pixels)"
  echo "through \`GLESRenderer.nativeFillRect\` and the flush (the queue flushes on its own every 1,024),"
  echo "against natives of the same signature in a library of the benchmark's own"
  echo "(\`bench/limit/floor_jni.cpp\`): an empty one (the JNI floor), one that only calls"
  echo "\`eglMakeCurrent\`, and one that issues the rectangle's GL calls directly and replays them at its"
  echo "flush as the queue does. CPU nanoseconds of the calling thread per job (frame and flush"
  echo "included), llvmpipe on the calling thread (LP_NUM_THREADS=0), so GL includes the rasterisation;"
  echo "the direct calls and the library run in 15 pairs, one right after the other, and their ratio is"
  echo "the median of the pairs' ratios."
  echo
  echo "| ABI | jobs per frame | JNI floor | make current | GL (direct) | library | library / direct | jobs per second, library |"
  echo "|---|---:|---:|---:|---:|---:|---:|---:|"
  local abi n
  for abi in x86_64 i386; do
    [ -f "$OUT/vm-$abi.txt" ] || continue
    for n in 100 1000 10000; do
      awk -v abi="$abi" -v n="$n" '$1 == n {t[$2] = $3}
        END {printf "| %s | %d | %.0f ns | %.0f ns | %.0f ns | %.0f ns | **%.3f** | %.0f |\n", abi, n,
             t["empty"], t["current"], t["direct"], t["library"], t["ratio"], 1e9 / t["library"]}' \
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
  log "4: partial updates against SDL2's renderer"
  "$bin/partial_library" check >"$dir/check" 2>/dev/null
  local setting r
  for setting in default tuned; do
    local envs=()
    [ "$setting" = tuned ] && envs=(LP_NUM_THREADS=0 GLIBC_TUNABLES=$MALLOC_TUNABLES)
    for r in 1 2 3; do
      echo "swap $(env "${envs[@]}" "$bin/partial_library" swap 1.5 2>/dev/null)" >>"$dir/$setting"
      echo "partial $(env "${envs[@]}" "$bin/partial_library" partial 1.5 2>/dev/null)" >>"$dir/$setting"
      echo "sdl $(env "${envs[@]}" "$bin/partial_sdl" 1.5 2>>"$dir/sdl.log")" >>"$dir/$setting"
      echo "full $(env "${envs[@]}" "$bin/partial_library" full 1.5 2>/dev/null)" >>"$dir/$setting"
    done
  done
}

part4_report() {
  local dir=$OUT/partial
  echo "## 4. Partial updates"
  echo
  echo "A screen of 1,000 primitives (filled and outlined rectangles, lines, filled triangles in a"
  echo "grid of 20 x 19 pixel cells, 800 x 480) of which 10 change colour per frame. The library's"
  echo "program (\`bench/limit/partial_library.cpp\`) posts only the changed cells, each under its own"
  echo "clip (background, then primitive), and flushes; the queue's replay keeps both buffers whole"
  echo "(after 200 such frames the screen is $(cat "$dir/check" 2>/dev/null || echo "?") to a whole redraw)."
  echo "SDL2 $(dpkg-query -W -f='${Version}' libsdl2-dev 2>/dev/null) (\`bench/limit/partial_sdl.cpp\`, renderer \`opengles2\`"
  echo "over EGL, \`SDL_VIDEO_X11_FORCE_EGL\`, no vsync, same Xvfb) redraws the whole screen each frame."
  echo "Frames per second, median of 3 runs of 1.5 s each, in turn:"
  echo
  echo "| setting | library, partial | SDL2, whole screen | **library / SDL2** | library, whole screen (for scale) | the swap alone (flush of nothing) | ceiling: swap alone / SDL2 |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  local setting name
  for setting in default tuned; do
    [ -f "$dir/$setting" ] || continue
    if [ "$setting" = default ]; then name="as the machine comes (llvmpipe's threads, glibc's allocator defaults)"
    else name="llvmpipe on the calling thread, heap not trimmed (LP_NUM_THREADS=0, GLIBC_TUNABLES)"; fi
    local sw pa sd fu
    sw=$(awk '$1 == "swap" {print $2}' "$dir/$setting" | median)
    pa=$(awk '$1 == "partial" {print $2}' "$dir/$setting" | median)
    sd=$(awk '$1 == "sdl" {print $2}' "$dir/$setting" | median)
    fu=$(awk '$1 == "full" {print $2}' "$dir/$setting" | median)
    echo "| $name | $pa | $sd | **$(awk -v a="$pa" -v b="$sd" 'BEGIN{printf "%.1f", a/b}')x** | $fu | $sw | $(awk -v a="$sw" -v b="$sd" 'BEGIN{printf "%.1f", a/b}')x |"
  done
  echo
}

# ---------------------------------------------------------------- 5: scaling and memory

part5_run() {
  log "5: 10,000 frames through the natives, the heap, global references, textures"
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

# ---------------------------------------------------------------- main

deps
build x86_64
build i386
build_java
start_xvfb perf "$OUT"
log "display $DISPLAY"

if want 1; then
  part1_abi x86_64
  part1_abi i386
  part1_report >"$OUT/part1.md"
fi
if want 2; then
  part2_abi x86_64
  part2_abi i386
  part2_report >"$OUT/part2.md"
fi
if want 3; then
  part3_abi x86_64
  part3_abi i386
  part3_report >"$OUT/part3.md"
fi
if want 4; then
  part4_run
  part4_report >"$OUT/part4.md"
fi
if want 5; then
  part5_run
  want 2 || { part2_abi x86_64; part2_abi i386; }
  part5_report >"$OUT/part5.md"
fi

{
  echo "# Performance: the library against the limit"
  echo
  echo "Machine: $(nproc) cores, $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo); $(. /etc/os-release; echo "$PRETTY_NAME"); Mesa $(dpkg-query -W -f='${Version}\n' libgl1-mesa-dri 2>/dev/null | head -1) llvmpipe under Xvfb; $(date -u +%Y-%m-%d). Command: \`bash bench/run.sh\` ($(( $(date +%s) - START )) s)."
  echo
  for p in 1 2 3 4 5; do [ -f "$OUT/part$p.md" ] && want "$p" && cat "$OUT/part$p.md"; done
} >"$OUT/report.md"
cat "$OUT/report.md"
