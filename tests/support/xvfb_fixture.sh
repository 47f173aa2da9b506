#!/usr/bin/env bash
# One X server for a whole ctest run, shared by the test programs: started by the first ctest
# entry, stopped by the last (ctest fixtures). Programs started at once under ctest -j that each
# started a server of their own now and then found none.
#
#   xvfb_fixture.sh start|stop DIR
#
# start: with DISPLAY set, does nothing (the programs use that display). Otherwise starts Xvfb,
# lets it pick a free display (-displayfd) and writes the number to DIR/xvfb.display, which the
# programs read when DISPLAY is unset (tests/support/gl_fixture.cpp). A watcher stops the server
# when ctest ends, should the stop entry not run (an interrupted run).
# stop: stops the server that start started, and only that one.
set -u
action=${1:-} dir=${2:-}
[ -n "$dir" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
display_file=$dir/xvfb.display pid_file=$dir/xvfb.pid

stop() {
  local pid
  pid=$(cat "$pid_file" 2>/dev/null) || pid=""
  # The pid file may have outlived its server; stop only an Xvfb of that number.
  if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then kill "$pid"; fi
  rm -f "$display_file" "$pid_file"
}

case "$action" in
  start)
    stop
    [ -z "${DISPLAY:-}" ] || exit 0
    mkdir -p "$dir"
    : >"$display_file.new"
    # Detached from ctest's pipes (ctest would wait for it) and from its process group.
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file.new" \
      </dev/null >/dev/null 2>"$dir/xvfb.log" &
    echo $! >"$pid_file"
    for _ in $(seq 300); do
      grep -q '^[0-9]' "$display_file.new" && break
      sleep 0.1
    done
    if ! grep -q '^[0-9]' "$display_file.new"; then
      echo "xvfb_fixture: Xvfb did not start:" >&2
      cat "$dir/xvfb.log" >&2
      stop; rm -f "$display_file.new"; exit 1
    fi
    mv "$display_file.new" "$display_file"
    echo "xvfb_fixture: Xvfb on :$(head -1 "$display_file")"
    server=$(cat "$pid_file") run=$PPID
    setsid bash -c 'while kill -0 "$1" 2>/dev/null && kill -0 "$2" 2>/dev/null; do sleep 2; done
                    [ "$(cat "/proc/$2/comm" 2>/dev/null)" = Xvfb ] && kill "$2"' \
      watcher "$run" "$server" </dev/null >/dev/null 2>&1 &
    ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
