#!/usr/bin/env bash
# The real program on a real X server: its window opens centred, and when closed the way a
# window manager closes it (WM_DELETE_WINDOW) the program ends with status 0.
#   close_window_smoke.sh PROGRAM WM_DELETE_WINDOW_TOOL
# Exits 77, reported as skipped, when Xvfb or xdotool is not installed.
set -euo pipefail
program=${1:?program} close_tool=${2:?wm_delete_window}

readonly kSkipped=77 kScreenW=800 kScreenH=600

missing=()
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
  echo "SKIPPED: the close test needs ${missing[*]} (scripts/bootstrap installs them)"
  exit $kSkipped
fi

work=$(mktemp -d)
xvfb_pid="" program_pid=""
cleanup() {
  local pid
  for pid in $program_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/program.log ]] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}

Xvfb -displayfd 3 -screen 0 ${kScreenW}x${kScreenH}x24 -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 200); do
  grep -q '^[0-9]' "$work/display" && break
  sleep 0.1
done
grep -q '^[0-9]' "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY
export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY

"$program" >"$work/program.log" 2>&1 &
program_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name "Printer Wifi Config Tool" |
  head -n1) || true
[[ -n $window ]] || fail "no window titled 'Printer Wifi Config Tool' within 30 s"

# No window manager moves it: it stands where the program put it.
eval "$(xdotool getwindowgeometry --shell "$window")"
expected="$(((kScreenW - WIDTH) / 2)),$(((kScreenH - HEIGHT) / 2))"
[[ "$X,$Y" == "$expected" ]] || fail "the ${WIDTH}x${HEIGHT} window stands at $X,$Y, not $expected"

"$close_tool" "$window" || fail "could not ask the window to close"
for _ in $(seq 100); do
  kill -0 "$program_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && fail "the program still runs 10 s after its window was closed"
status=0
wait "$program_pid" || status=$?
program_pid=""
((status == 0)) || fail "the program ended with status $status"
echo "the window stood at $X,$Y and its close ended the program with status 0"
