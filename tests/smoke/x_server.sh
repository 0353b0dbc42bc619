# shellcheck shell=bash
# Sourced by the tests that show the real window: a private X server, the environment that sends
# Qt to it, and the end of what a test started.
#   start_x_server WORK_DIR [XVFB_OPTION...]
#       Xvfb on a free display of kScreenWidth x kScreenHeight, its pid in xvfb_pid; false, with
#       Xvfb's output in WORK_DIR/xvfb.log, when it is not up within 20 s.
#   stop_processes PID...
#       ends each and waits for it; empty ones are skipped.

readonly kScreenWidth=800 kScreenHeight=600

start_x_server() {
  local work=$1
  shift
  # Xvfb picks a free display itself and writes its number to the descriptor.
  Xvfb -displayfd 3 -screen 0 "${kScreenWidth}x${kScreenHeight}x24" -nolisten tcp "$@" \
    3>"$work/display" 2>"$work/xvfb.log" &
  # shellcheck disable=SC2034  # for the caller's clean-up
  xvfb_pid=$!
  local deadline=$((SECONDS + 20))
  until grep -qs '^[0-9]' "$work/display"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  unset WAYLAND_DISPLAY
}

stop_processes() {
  local pid
  for pid in "$@"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
