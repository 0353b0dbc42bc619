#!/usr/bin/env bash
# The real program on a real X server: its window opens centred, its hints to a window manager
# allow neither resizing nor resize handles, and when closed the way a window manager closes it
# (WM_DELETE_WINDOW) the program ends with status 0.
#   close_window_smoke.sh PROGRAM WM_DELETE_WINDOW_TOOL
# Exits 77, reported as skipped, when Xvfb, xdotool or xprop is not installed.
set -euo pipefail
program=${1:?program} close_tool=${2:?wm_delete_window}

# shellcheck source-path=SCRIPTDIR source=x_server.sh
source "$(dirname "$0")/x_server.sh"
readonly kSkipped=77

missing=()
for tool in Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
  echo "SKIPPED: the close test needs ${missing[*]} (scripts/bootstrap installs them)"
  exit $kSkipped
fi

begin_window_test
start_x_server "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
start_window 30 "$program"

# No window manager moves it: it stands where the program put it.
eval "$(xdotool getwindowgeometry --shell "$window")"
expected="$(((kScreenWidth - WIDTH) / 2)),$(((kScreenHeight - HEIGHT) / 2))"
[[ "$X,$Y" == "$expected" ]] || fail "the ${WIDTH}x${HEIGHT} window stands at $X,$Y, not $expected"

# A fixed size: the least and the largest size are the window's own.
size_hints=$(xprop -id "$window" WM_NORMAL_HINTS)
for limit in minimum maximum; do
  grep -q "program specified $limit size: $WIDTH by $HEIGHT" <<<"$size_hints" ||
    fail "WM_NORMAL_HINTS give no $limit size of $WIDTH by $HEIGHT: $size_hints"
done
# Motif hints: flags, functions, decorations, ...; bit 0 of the functions and of the decorations
# would mean all but those listed.
read -r -a motif <<<"$(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.* = //p' | tr -d ,)"
((${#motif[@]} == 5)) || fail "no _MOTIF_WM_HINTS on the window"
readonly kFunctionAll=0x1 kFunctionResize=0x2 kFunctionMove=0x4 kFunctionClose=0x20
readonly kDecorationAll=0x1 kDecorationResizeHandles=0x4 kDecorationTitle=0x8
functions=${motif[1]} decorations=${motif[2]}
((!(functions & (kFunctionAll | kFunctionResize)))) ||
  fail "the window manager may resize the window (Motif functions $functions)"
((functions & kFunctionMove && functions & kFunctionClose)) ||
  fail "the window manager may not move or close the window (Motif functions $functions)"
((!(decorations & (kDecorationAll | kDecorationResizeHandles)) && decorations & kDecorationTitle)) ||
  fail "resize handles or no title on the frame (Motif decorations $decorations)"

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
echo "the window stood at $X,$Y, fixed at ${WIDTH}x$HEIGHT (Motif functions $functions," \
  "decorations $decorations), and its close ended the program with status 0"
