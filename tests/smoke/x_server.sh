# shellcheck shell=bash
# Sourced by the tests that show the real window: a private X server, the environment that sends
# Qt to it, and the end of what a test started.
#   start_x_server WORK_DIR [XVFB_OPTION...]
#       Xvfb on a free display of kScreenWidth x kScreenHeight, its pid in xvfb_pid; false, with
#       Xvfb's output in WORK_DIR/xvfb.log, when it is not up within 20 s.
#   stop_processes PID...
#       ends each and waits for it; empty ones are skipped.
#   begin_window_test
#       a work folder in $work, removed at exit once the program (program_pid) and the X server
#       are ended; fail MESSAGE... then says what failed, with the program's log, and exits 1.
#   start_window SECONDS COMMAND...
#       COMMAND in the background, its output in $work/program.log and its pid in program_pid;
#       the id of its window in window, or fail when none is shown within SECONDS.
#   wait_for SECONDS COMMAND...
#       until COMMAND succeeds; false when it has not within SECONDS.
#   has_dark_text WINDOW AREA SHOT
#       whether AREA (WxH+X+Y) of a screenshot of WINDOW, taken to SHOT, holds black text: the
#       button's label once the panel is enabled, a box's text once it is filled.
#   click_middle WINDOW AREA
#       the pointer clicks the middle of AREA.

readonly kScreenWidth=800 kScreenHeight=600
# Client-area places in the window: the settings panel starts at y=73.
readonly kReadConfigButton=110x33+25+$((73 + 309))
# Inside the boxes' frames:
readonly kSsidText=153x18+116+$((73 + 51)) kGatewayText=153x18+116+$((73 + 226))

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

wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

has_dark_text() {
  import -window "$1" "$3" 2>/dev/null &&
    [[ $(convert "$3" -crop "$2" +repage -colorspace Gray -format '%[fx:minima < 0.25]' info:) == 1 ]]
}

click_middle() {
  local width height x y
  IFS='x+' read -r width height x y <<<"$2"
  xdotool mousemove --window "$1" $((x + width / 2)) $((y + height / 2)) click 1
}

begin_window_test() {
  work=$(mktemp -d)
  xvfb_pid="" program_pid=""
  trap 'stop_processes "$program_pid" "$xvfb_pid"; rm -rf "$work"' EXIT
}

fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/program.log ]] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}

start_window() {
  local seconds=$1
  shift
  "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  window=$(timeout "$seconds" xdotool search --sync --onlyvisible --name \
    "Printer Wifi Config Tool" | head -n1) || true
  [[ -n $window ]] || fail "no window titled 'Printer Wifi Config Tool' within $seconds s"
}
