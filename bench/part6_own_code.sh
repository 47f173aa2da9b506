#!/usr/bin/env bash
# Part 6 of the benchmark: the library's own code, against its recorded GL stream.
#
#   bash bench/part6_own_code.sh                 builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part6_own_code.sh the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="6" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

part6_needs() { echo "x86_64 i386 x"; }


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
  # shellcheck disable=SC2046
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

# Each frame's figure in COLUMN of a phases file (cg_phases): its post and its flush together.
part6_frames() {  # PHASES COLUMN
  paste <(awk -F'\t' -v c="$2" '$1=="post"{print $c}' "$1") <(awk -F'\t' -v c="$2" '$1=="flush"{print $c}' "$1") \
    | awk '{print $1+$2}'
}

part6_report() {
  local abi dir
  report_head 6 "The library's own code, against its recorded GL stream" "$OUT/stream-x86_64/lib.phases" || return 0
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
    lib=$(part6_frames "$dir/lib.phases" 2 | median)
    rep=$(part6_frames "$dir/rep.phases" 2 | median)
    spread=$(part6_frames "$dir/lib.phases" 2 | awk '{if (NR==1||$1<lo) lo=$1; if (NR==1||$1>hi) hi=$1} END {printf "%.2f%%", 100*(hi-lo)/lo}')
    own=$(part6_frames "$dir/lib.phases" 3 | median)
    tl=$(awk '{print $1}' "$dir/time.paired" | median); tr=$(awk '{print $2}' "$dir/time.paired" | median)
    echo "| $abi | **$(ratio "$lib" "$rep")** | $(thousands "$lib") | $(thousands "$rep") | $spread | **$(awk '{print $3}' "$dir/time.paired" | median | awk '{printf "%.3f", $1}')** | $(awk -v v="$tl" 'BEGIN{printf "%.1f ms", v/1000}') | $(awk -v v="$tr" 'BEGIN{printf "%.1f ms", v/1000}') | $(thousands "$own") |"
  done
  echo
  echo "Instructions in the library's own code (\`libglesrender.so\`, outside Mesa and the VM stand-in),"
  echo "per job, from frames of 128 jobs of one kind (one colour, one clip); the figure at the flush"
  echo "is the job's share of it (the kept buffer draws nothing again). GL calls per job from the"
  echo "recorded mixed frame."
  echo
  local header="| job kind | GL calls per job |" rule="|---|---:|"
  for abi in x86_64 i386; do
    [ -f "$OUT/stream-$abi/kinds.phases" ] || continue
    header+=" $abi posted | $abi at the flush | $abi together |"; rule+="---:|---:|---:|"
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
  echo "Holding draws costs the library instructions that its fewer GL calls no longer cost: copying each"
  echo "draw's vertices, a colour per vertex and the indices of every triangle into the held draw."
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


perf_alone 6
