#!/usr/bin/env bash
# Part 5 of the benchmark: the cost per job as frames grow, and memory over 10,000 frames.
#
#   bash bench/part5_memory.sh                   builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part5_memory.sh the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="5" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
# The cost per job by jobs per frame comes from part 2's figures.
# shellcheck source=part2_vm.sh
source "$ROOT/bench/part2_vm.sh"

part5_needs() { echo "x86_64 i386 java x"; }


part5_run() {
  log "5: 10,000 frames through the natives, the heap, global references, textures"
  # Part 2's figures, unless part 2 runs in this command anyway.
  perf_selected 2 || part2_run
  "$ROOT/build/perf-x86_64/limit/frame_library" memory 10000 >"$OUT/memory-native.txt" 2>"$OUT/memory-native.log" \
    || fail "the native memory run"
  log "5: 10,000 frames on the VM, resident memory, global references, textures"
  run_java x86_64 memory 10000 >"$OUT/memory-x86_64.txt" 2>"$OUT/memory-x86_64.log" || fail "the VM memory run"
}

part5_report() {
  report_head 5 "Scaling and memory" "$OUT/memory-native.txt" || return 0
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
  for abi in x86_64 i386; do
    [ -f "$OUT/vm-$abi.txt" ] || continue
    awk -v abi="$abi" '$2 == "direct" || $2 == "library" {t[$2, $1] = $3 - $4 / $1}
      END {l = t["library", 10000] / t["library", 100]; d = t["direct", 10000] / t["direct", 100]
           printf "- %s: from 100 to 10,000 jobs a frame the library'"'"'s cost per job rises %.2f times, the direct calls'"'"' %.2f times", abi, l, d
           if (l <= d * 1.05) print ": the rise is Mesa'"'"'s, not the queue'"'"'s."; else print ": the library'"'"'s rises more."}' "$OUT/vm-$abi.txt"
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
  echo "Besides the heap, the held draws take 240 KiB of static storage (\`native/draw_batch.cpp\`: 192 KiB for"
  echo "8,192 vertices of two floats and a colour of four, 48 KiB for 24,576 16-bit indices), untouched pages"
  echo "until a frame needs them."
  echo
}


perf_alone 5
