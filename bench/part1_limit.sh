#!/usr/bin/env bash
# Part 1 of the benchmark: the library's frame against the fastest hand-made frame of the same pixels.
#
#   bash bench/part1_limit.sh                    builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part1_limit.sh the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="1" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

part1_needs() { echo "x86_64 i386 java x"; }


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

# The goal and the swap mode, from the first table's figures: every kept-buffer row's ratio to the
# yardstick against 1.10, and the replaying rows' range.
part1_conclusions() {
  local abi sc f r kept="" replay=""
  for abi in x86_64 i386; do
    for sc in $LIMIT_SCENES; do
      for f in "$OUT/limit-$abi/$sc.preserve.0" "$OUT/limit-$abi/$sc.preserve.default"; do
        [ -s "$f" ] || continue
        r=$(limit_figure "$f" ratio)
        kept+="$r $abi $(scene_label "$sc")$([[ "$f" == *.default ]] && echo ", llvmpipe's threads")|"
      done
      f=$OUT/limit-$abi/$sc.replay.0
      [ -s "$f" ] && replay+="$(limit_figure "$f" ratio) "
    done
  done
  awk -v kept="$kept" 'BEGIN {n = split(kept, k, "|"); over = ""; hi = 0
    for (i = 1; i < n; i++) {split(k[i], w, " "); if (w[1] > hi) hi = w[1]
      if (w[1] > 1.10) {t = k[i]; sub(/^[^ ]* /, "", t); over = over (over == "" ? "" : "; ") t " (" sprintf("%.3f", w[1]) ")"}}
    if (n <= 1) exit
    if (over == "") printf "**The goal of 1.10 holds for every frame where the buffer is kept**, on both ABIs and both thread settings (medians; the highest %.3f).", hi
    else printf "**The goal of 1.10 does not hold** where the buffer is kept for: %s.", over
    print "\n"}'
  [ -n "$replay" ] && awk -v r="$replay" 'BEGIN {n = split(r, v, " "); lo = v[1]; hi = v[1]
      for (i = 2; i <= n; i++) {if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i]}
      printf "A replaying target draws every job twice, which the hand frame does not: %.2f to %.2f times the yardstick. ", lo, hi
      print "**Keeping the buffer is the default because of this measurement** (and a replay into the buffer that Mesa keeps blends every translucent job a second time). On a tile-based GPU a kept buffer may cost a copy of the whole frame at each swap: measure there with this part and set `GLES_SWAP_REPLAY` where that costs more."}'
  echo
}

part1_report() {
  local abi dir sc f
  report_head 1 "The library against the limit" "$OUT/limit-x86_64/rects.preserve.0" || return 0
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
  part1_conclusions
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
  echo "The library has fewer of the hand frame's means: it holds only consecutive untextured draws, so it"
  echo "moves no draw back past an image and merges no two images of one texture."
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


perf_alone 1
