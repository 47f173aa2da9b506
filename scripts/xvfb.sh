# Sourced by the scripts that need an X server. start_xvfb NAME DIR [WxH] starts one of their own
# (its display number and log in DIR), stopped on the way out, unless the caller has a display.
XVFB_PID=""
stop_xvfb() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null || true; fi
}
start_xvfb() {
  local name=$1 dir=$2 size=${3:-1024x768}
  trap stop_xvfb EXIT
  [ -z "${DISPLAY:-}" ] || return 0
  : >"$dir/xvfb.display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/xvfb.display" 2>"$dir/xvfb.log" &
  XVFB_PID=$!
  for _ in $(seq 300); do
    grep -q '^[0-9]' "$dir/xvfb.display" && break
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  local dpy
  dpy=$(head -1 "$dir/xvfb.display")
  [ -n "$dpy" ] || { echo "$name: Xvfb did not start (see $dir/xvfb.log)" >&2; exit 1; }
  export DISPLAY=":$dpy"
}
