#!/usr/bin/env bash
# Part 8 of the benchmark: Swing paint traffic: the layer against the JDK's pipelines, its GL calls and its processor time.
#
#   bash bench/part8_swing.sh                    builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part8_swing.sh the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="8" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

part8_needs() { echo "x86_64 java x"; }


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
  report_head 8 "Swing paint traffic" "$dir/figures" || { part8_cpu_report; return 0; }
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
  part8_ratio layer default | awk '$1 != "nan" {printf "The JDK'"'"'s default pipeline, whose drawing the X server does with its own software renderer and whose\nframe never leaves the server, is %.1f times as fast as the layer repainting whole here (round by round): the\nlayer'"'"'s frame is llvmpipe rasterising its pixels and the swap copying them to the server.\n\n", 1 / $1}'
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
# ---------------------------------------------------------------- the layer's processor time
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
CPU_SIZE=$SWING_SIZE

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
  awk -v n="$1" -v s="$2" '{for (i = 2; i < NF; i++) if ($i == n) print $(i + 1) * s}' "$OUT/swing-cpu/${4:-figures}" \
    | spread "$3" | sed 's/^\([^ ]*\)/**\1**/'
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
  echo "The layer's Java side against Java2D's frame, round by round: $(spread %.2f <<<"$jr" | sed 's/^\([^ ]*\)/**\1x**/')."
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
  echo "The layer's posting against Java2D's frame, CPU time, round by round: $(spread %.2f <<<"$ratios" | sed 's/^\([^ ]*\)/**\1x**/')."
  echo
  load_summary "$dir/load"
  echo
}

perf_alone 8
