#!/usr/bin/env bash
# Part 4 of the benchmark: partial updates against SDL2's renderer redrawing the whole screen.
#
#   bash bench/part4_partial.sh                  builds what it needs, measures, prints its section
#   PERF_REPORT_ONLY=1 bash bench/part4_partial.sh the section again from the raw figures
#
# bench/run.sh runs it with the others (PERF_PARTS="4" for it alone).
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

part4_needs() { echo "x86_64 x"; }


part4_run() {
  local bin=$ROOT/build/perf-x86_64/limit dir=$OUT/partial
  rm -rf "$dir" && mkdir -p "$dir"
  [ -x "$bin/partial_sdl" ] || fail "partial_sdl was not built (libsdl2-dev missing?)"
  log "4: partial updates against SDL2's renderer, on the window and on a pbuffer"
  local surface
  for surface in window pbuffer; do
    echo "$surface $("$bin/partial_library" check "$surface" 2>/dev/null)" >>"$dir/check"
  done
  local setting b
  for setting in default tuned; do
    local envs=()
    [ "$setting" = tuned ] && envs=(LP_NUM_THREADS=0 "GLIBC_TUNABLES=$MALLOC_TUNABLES")
    for _ in 1 2 3; do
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

# The goal (ten times SDL2's whole-screen redraw, with batching off and on) row by row, and where
# the partial frame's time goes: microseconds a frame, against a frame of one pixel.
part4_conclusions() {
  local dir=$OUT/partial setting surface holds="" fails="" us=""
  for setting in default tuned; do
    [ -f "$dir/$setting" ] || continue
    for surface in pbuffer window; do
      local name pa s0 s1 px
      name="$([ "$surface" = pbuffer ] && echo "no copy at the swap" || echo "the X11 window"), $([ "$setting" = tuned ] && echo "llvmpipe on the calling thread" || echo "llvmpipe's threads")"
      pa=$(awk -v s="$surface" '$1 == "partial" && $2 == s {print $3}' "$dir/$setting" | median)
      px=$(awk -v s="$surface" '$1 == "pixel" && $2 == s {print $3}' "$dir/$setting" | median)
      s0=$(awk -v s="$surface" '$1 == "sdl0" && $2 == s {print $3}' "$dir/$setting" | median)
      s1=$(awk -v s="$surface" '$1 == "sdl1" && $2 == s {print $3}' "$dir/$setting" | median)
      if awk -v a="$pa" -v b="$s0" -v c="$s1" 'BEGIN {exit !(a >= 10 * b && a >= 10 * c)}'; then holds+="${holds:+; }$name"
      else fails+="${fails:+; }$name ($(awk -v a="$pa" -v b="$s0" -v c="$s1" 'BEGIN {printf "%.1fx and %.1fx", a / b, a / c}'))"; fi
      [ "$surface" = pbuffer ] && us+="${us:+; }$([ "$setting" = tuned ] && echo "on the calling thread" || echo "with llvmpipe's threads") $(awk -v a="$pa" -v p="$px" 'BEGIN {printf "%.0f µs against %.0f µs", 1e6 / a, 1e6 / p}')"
    done
  done
  echo "The goal of ten times SDL2's whole-screen redraw (batching off and on) holds for: ${holds:-none of the rows}; not for: ${fails:-any other}."
  echo
  echo "Where the swap copies nothing, a partial frame takes (against a frame of one pixel): $us. With its"
  echo "threads llvmpipe hands every frame to them and waits at"
  echo "\`glFinish\`. The library draws nothing the frame does not need (each changed cell's background and"
  echo "primitive, under the cell's clip), so what remains is Mesa's cost per draw and the hand-over to its"
  echo "threads."
  echo
}

part4_report() {
  local dir=$OUT/partial
  report_head 4 "Partial updates" "$dir/default" || return 0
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
  part4_conclusions
  echo "For scale, the library redrawing the whole screen on the window: $(awk '$1 == "full" {print $3}' "$dir/default" 2>/dev/null | median) frames per second as the machine comes, $(awk '$1 == "full" {print $3}' "$dir/tuned" 2>/dev/null | median) on the calling thread."
  echo
}


perf_alone 4
