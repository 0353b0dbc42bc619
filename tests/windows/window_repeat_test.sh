#!/usr/bin/env bash
# Repeated clicks on Save Config against printer-sim's printer under Wine: a double click saves
# once, and a second click moments after a save ended starts none.
#   window_repeat_test.sh WINE64 WINESERVER PREFIX PROGRAM INSPECTOR PRINTER_SIM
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

# Back on the bus soon after the restart, so that a second save would reach it.
"$printer_sim" --wine "$WINEPREFIX" --wire-log "$log" --reset-delay 100 --ssid Office -- \
  env WINEDEBUG=-all "$WINE64" "$PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!

wait_save_enabled() {
  wait_enabled ButtonSaveConfig "Save Config not enabled within 30 s"
}

save_at() {
  xdotool mousemove --window "$wid" "$save_x" "$save_y" click "$@" 1
}

# Nothing more within two seconds, and no box.
expect_requests() {
  sleep 2
  (($(requests "$log") == $1)) || fail "$(requests "$log") requests, not $1: $2"
  wine_run "$INSPECTOR" boxes >"$work/boxes"
  [[ ! -s $work/boxes ]] || fail "a box: $(cat "$work/boxes")"
}

wait_save_enabled
find_window
click ButtonReadConfig
wait_requests "$log" 7
wait_save_enabled
centre ButtonSaveConfig
save_x=$centre_x save_y=$centre_y

# A save is seven values, the store and the restart.
save_at --repeat 2 --delay 150
wait_requests "$log" 16
expect_requests 16 "the double click saved twice"

wait_save_enabled
save_at
wait_requests "$log" 25
sleep 0.08
save_at
expect_requests 25 "the click 80 ms after the save saved again"
echo "PASS: one save for a double click and none for a click right after one"
