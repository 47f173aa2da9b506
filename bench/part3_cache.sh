#!/usr/bin/env bash
# Part 3 of the benchmark: the texture cache: hits, evictions and uploads.
#
#   bash bench/part3_cache.sh                    builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part3_cache.sh the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="3" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

part3_needs() { echo "x86_64 i386 x"; }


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
  report_head 3 "Texture cache" "$OUT/cache-x86_64/figures" || return 0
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
  for abi in x86_64 i386; do
    [ -f "$OUT/cache-$abi/figures" ] || continue
    awk -v abi="$abi" '$1 == "evict" && $3 == 1 {l1 = l1 sep1 sprintf("%.0f", $5 / 2); sep1 = ", "}
      $1 == "evict" && $3 == 0 {v = $5 / 2 / $8; if (lo == "" || v < lo) lo = v; if (hi == "" || v > hi) hi = v}
      $1 == "evict" && $3 == 0 {m = ($4 - $5) / 2 / $8; if (mlo == "" || m < mlo) mlo = m; if (mhi == "" || m > mhi) mhi = m}
      END {printf "- %s: a miss costs the library %s instructions with load 1 for tables of 400, 4,000 and 40,000 entries, %.1f to %.1f per slot freed with load 0; Mesa'"'"'s deletion and generation of names, %.0f to %.0f instructions per texture, with load 0, outweigh it.\n", abi, l1, lo, hi, mlo, mhi}' \
      "$OUT/cache-$abi/figures"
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


perf_alone 3
