# shellcheck shell=bash
# Sourced by the Windows window's tests: the window under Wine on a private X server, read
# through the inspector inside the prefix and driven with real clicks and keys (xdotool).
# Needs WINE64, WINESERVER, WINEPREFIX, PROGRAM, INSPECTOR and work set by the caller
# (start_x and end_window only WINESERVER and work).
#   start_x [XVFB_OPTION…]    the X server, and a new session of the prefix to show on it
#   end_window                the program, the session and the X server ended
#   start_window              the program; the window's X id in wid
#   find_window               the window's X id in wid, once it is there
#   wait_enabled NAME WHY     until the inspector lists the controls with NAME enabled, within
#                             30 s; fails with WHY
#   inspect                   every control's line into $work/controls
#   attr NAME KEY             a value of the control's last inspected line ("place", "text" …)
#   until_shown CHECK…        until one reading of the controls shows each CHECK, "NAME KEY VALUE"
#                             (the VALUE of attr), within 10 s; fails with the first that does not
#   centre NAME               the middle of the control, in the window's client area, in
#                             centre_x and centre_y
#   click NAME                a left click in the middle of the control
#   type_text TEXT            keys typed to the focused control
#                             (The window takes clicks and keys in the order sent; what they do
#                             shows a moment later: until_shown, expect_focus or wait_for_box.)
#   wait_for_box              the first message box's line in box, within 10 s
#   close_box                 OK on the first message box; returns once the box is gone and the
#                             window, if still open, has the keyboard back
#   expect_focus NAME WHEN    until the control NAME has the keyboard focus, within 5 s; fails
#                             naming WHEN
#   requests LOG              how many requests printer-sim's wire log holds
#   wait_requests LOG COUNT   until it holds COUNT, within 20 s
#   plug_dead_printer / unplug_dead_printer
#                             a printer that is recorded and attached but never answers: the
#                             presence probe finds it, every exchange fails

source "$(dirname "${BASH_SOURCE[0]}")/../smoke/x_server.sh"

readonly kInstance=DEAD1
readonly kInterfaceLink="usb#vid_0483&pid_5740#dead1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"

fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/program.log ]] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}

# Windows programs end their lines with CR LF.
wine_run() {
  WINEDEBUG=-all "$WINE64" "$@" | tr -d '\r'
}

start_x() {
  "$WINESERVER" -k 2>/dev/null || true
  start_x_server "$work" "$@" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
}

start_window() {
  WINEDEBUG=-all "$WINE64" "$PROGRAM" >"$work/program.log" 2>&1 &
  program_pid=$!
  local deadline=$((SECONDS + 30))
  until wine_run "$INSPECTOR" controls >"$work/controls" 2>/dev/null && [[ -s $work/controls ]]; do
    ((SECONDS < deadline)) || fail "no window within 30 s"
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
    sleep 0.2
  done
  find_window
}

find_window() {
  wid=$(xdotool search --sync --name '^Printer Wifi Config Tool' | head -n1)
}

wait_enabled() {
  local deadline=$((SECONDS + 30))
  until wine_run "$INSPECTOR" controls >"$work/controls" 2>/dev/null && [[ -s $work/controls ]] &&
    [[ $(attr "$1" enabled) == 1 ]]; do
    ((SECONDS < deadline)) || fail "$2"
    sleep 0.3
  done
}

# Ends the session too: the next test's programs show on its own X server.
end_window() {
  stop_processes "${program_pid:-}"
  "$WINESERVER" -k 2>/dev/null || true
  stop_processes "${xvfb_pid:-}"
}

inspect() {
  wine_run "$INSPECTOR" controls >"$work/controls"
  [[ -s $work/controls ]] || fail "the inspector found no window"
}

attr() {
  local line
  line=$(grep -m1 "^$1 " "$work/controls") || fail "no control $1"
  case $2 in
    text | name) sed -E "s/.* $2=\"(([^\"\\\\]|\\\\.)*)\".*/\1/" <<<"$line" ;;
    *) sed -E "s/.* $2=([^ ]*).*/\1/" <<<"$line" ;;
  esac
}

until_shown() {
  local deadline=$((SECONDS + 10)) check name key value actual
  while :; do
    inspect
    for check in "$@"; do
      read -r name key value <<<"$check"
      actual=$(attr "$name" "$key")
      [[ $actual == "$value" ]] || break
    done
    [[ $actual == "$value" ]] && return 0
    ((SECONDS < deadline)) || fail "$name $key: '$actual', expected '$value' within 10 s"
    sleep 0.1
  done
}

expect() {
  local actual
  actual=$(attr "$1" "$2")
  [[ $actual == "$3" ]] || fail "$1 $2: '$actual', expected '$3'"
}

centre() {
  local client place x y w h
  client=$(attr "$1" client)
  place=$(attr "$1" place)
  IFS=, read -r x y <<<"$client"
  IFS=, read -r _ _ w h <<<"$place"
  centre_x=$((x + w / 2)) centre_y=$((y + h / 2))
}

click() {
  centre "$1"
  xdotool mousemove --window "$wid" "$centre_x" "$centre_y" click 1
}

type_text() {
  xdotool type --delay 20 "$1"
}

wait_for_box() {
  local deadline=$((SECONDS + 10))
  until box=$(wine_run "$INSPECTOR" boxes | head -n1) && [[ -n $box ]]; do
    ((SECONDS < deadline)) || fail "no message box within 10 s"
    sleep 0.2
  done
}

# Wine hands the activation back a moment after a box has gone.
expect_focus() {
  local focus deadline=$((SECONDS + 5))
  until focus=$(wine_run "$INSPECTOR" focus) && [[ $focus == "$1" ]]; do
    ((SECONDS < deadline)) || fail "the focus on $focus, not $1, $2"
    sleep 0.2
  done
}

close_box() {
  wine_run "$INSPECTOR" close-box || fail "no box to close, or it did not go"
}

requests() {
  grep -c ' > ' "$1" 2>/dev/null || true
}

wait_requests() {
  local log=$1 count=$2 deadline=$((SECONDS + 20))
  until (($(requests "$log") >= count)); do
    ((SECONDS < deadline)) || fail "$(requests "$log") requests in $log, not $count"
    sleep 0.02
  done
}

plug_dead_printer() {
  wine_run reg add "HKLM\\SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_0483&PID_5740\\$kInstance" \
    /f >/dev/null
  ln -sfn /dev/null "$WINEPREFIX/dosdevices/$kInterfaceLink"
}

unplug_dead_printer() {
  rm -f "$WINEPREFIX/dosdevices/$kInterfaceLink"
}
