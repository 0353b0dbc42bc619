#!/usr/bin/env bash
# The close box pressed while Save Config waits for the printer: the save runs to its error box,
# and the window closes once that box is closed, with status 0.
#   window_close_test.sh WINE64 WINESERVER PREFIX PROGRAM INSPECTOR PRINTER_SIM
set -euo pipefail
WINE64=$1
WINESERVER=$2
export WINEPREFIX=$3
PROGRAM=$4
INSPECTOR=$5
printer_sim=$6
command -v xdotool >/dev/null || { echo "SKIP: no xdotool"; exit 77; }
source "$(dirname "$0")/window_harness.sh"
work=$(mktemp -d)
trap 'end_window; rm -rf "$work"' EXIT
start_x
log=$work/wire.log

# reg_value_save is never answered: the save waits 2 s for it, then shows "Error Save Config".
"$printer_sim" --wine "$WINEPREFIX" --wire-log "$log" --fault no-answer@reg_value_save -- \
  env WINEDEBUG=-all "$WINE64" "$PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!

wait_enabled ButtonSaveConfig "Save Config not enabled within 30 s"
find_window
click ButtonReadConfig
wait_requests "$log" 7
wait_enabled ButtonSaveConfig "Save Config not enabled after the read"
centre ButtonSaveConfig
xdotool mousemove --window "$wid" "$centre_x" "$centre_y" click 1
# The seven values and reg_value_save are out: the window waits for the answer.
wait_requests "$log" 15
wine_run "$INSPECTOR" close
wait_for_box
[[ $box == *'text="Error Save Config"'* ]] || fail "the box: $box"
kill -0 "$program_pid" 2>/dev/null || fail "the window closed before its box was closed"
close_box
deadline=$((SECONDS + 10))
while kill -0 "$program_pid" 2>/dev/null; do
  ((SECONDS < deadline)) || fail "the window is still open 10 s after its box was closed"
  sleep 0.2
done
status=0
wait "$program_pid" || status=$?
program_pid=
((status == 0)) || fail "exit status $status on close"
echo "PASS: a close during the save closes the window once its box is closed"
