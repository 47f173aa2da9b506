#!/usr/bin/env bash
# Part 2 of the benchmark: frames of filled rectangles through the real VM, against natives of the benchmark's own.
#
#   bash bench/part2_vm.sh                       builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part2_vm.sh    the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="2" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

part2_needs() { echo "x86_64 i386 java x"; }


part2_abi() {  # ABI
  log "2 ($1): frames of filled rectangles on the VM, library and yardsticks"
  LP_NUM_THREADS=0 run_java "$1" jobs >"$OUT/vm-$1.txt" 2>"$OUT/vm-$1.log" || fail "the VM benchmark ($1)"
  load_mark "$OUT/vm-load" "after-$1"
}

part2_run() { : >"$OUT/vm-load"; load_mark "$OUT/vm-load" start; part2_abi x86_64; part2_abi i386; }

part2_report() {
  report_head 2 "Through the real VM" "$OUT/vm-x86_64.txt" || return 0
  echo "\`java/bench/glesbench/Bench.java\` on OpenJDK 17: frames of filled rectangles (8 to 40 pixels)"
  echo "through \`GLESRenderer.nativeFillRect\` and the flush (every 1,024 jobs the full queue ends on its own:"
  echo "retired, without a swap, where the window keeps its buffer),"
  echo "against natives of the same signature in a library of the benchmark's own"
  echo "(\`bench/limit/floor_jni.cpp\`): an empty one (the JNI floor), one that only calls"
  echo "\`eglMakeCurrent\`, and one that issues GL calls for the same frame directly, as the library"
  echo "would without holding draws (the clip's scissor box after each swap, and per rectangle"
  echo "\`eglMakeCurrent\` and one fan; a full queue ended and the frame replayed at its flush as the"
  echo "queue does: without a swap where the window keeps its buffer, with one and a replay where not). CPU"
  echo "nanoseconds of the calling thread per job (frame and flush included), llvmpipe on the calling"
  echo "thread (LP_NUM_THREADS=0), so GL includes the rasterisation; the direct calls and the library"
  echo "run in 15 pairs, one right after the other, and their ratio is the median of the pairs' ratios"
  echo "(lowest and highest pair's in brackets)."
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
        $1 == n && $2 == "ratio" && NF >= 6 {lo = $5; hi = $6}
        $1 == n {t[$2] = $3}
        END {same = (ds == 0 && db == 0 && lit > 0) ? "" : " (NOT THE SAME PIXELS)";
             spread = lo != "" ? sprintf(" (%.3f to %.3f)", lo, hi) : ""
             printf "| %s | %d | %.0f ns | %.0f ns | %.0f ns | %.0f ns | **%.3f**%s%s | %.0f | %s / %s | %s |\n", abi, n,
             t["empty"], t["current"], t["direct"], t["library"], t["ratio"], spread, same, 1e9 / t["library"],
             ds, db, lit}' \
        "$OUT/vm-$abi.txt"
    done
  done
  echo
  load_summary "$OUT/vm-load"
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
  echo "difference of two noisy times. Part 6 counts it exactly, in instructions.)"
  echo
  cat "$OUT"/vm-*.txt | awk '$2 == "ratio" && $3 < 1 {below = 1} END {if (below) {
    print "Where the library takes less than the direct calls, its held draws are why: the direct calls draw"
    print "one fan per rectangle, the library one draw per run of consecutive rectangles under one state.\n"}}'
}


perf_alone 2
