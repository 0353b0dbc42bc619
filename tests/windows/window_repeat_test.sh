#!/usr/bin/env bash
# Repeated clicks against printer-sim's printer under Wine: Enter held down on Read Config reads
# once, a double click on Save Config saves once, and a second click moments after a save ended
# starts none.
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
# Keys held down repeat after 200 ms, every 30 ms.
start_x -ardelay 200 -arinterval 30
log=$work/wire.log

# The printer answers the restart request and stays: Save Config stays enabled after a save, so
# a second click that is not dropped reaches the printer (one away restarting would disable it).
"$printer_sim" --wine "$WINEPREFIX" --wire-log "$log" --ignore-reset --ssid Office -- \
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
  # What is tested is that nothing comes: there is no state to wait for.
  sleep 2
  (($(requests "$log") == $1)) || fail "$(requests "$log") requests, not $1: $2"
  wine_run "$INSPECTOR" boxes >"$work/boxes"
  [[ ! -s $work/boxes ]] || fail "a box: $(cat "$work/boxes")"
}

wait_save_enabled
find_window
# The X server repeats a key held down, as a keyboard on Windows does: the SSID field fills.
click EditSSID
xdotool keydown x
sleep 0.5 # the key held down
xdotool keyup x
deadline=$((SECONDS + 10))
until inspect && [[ $(attr EditSSID text) =~ ^xxx+$ ]]; do
  ((SECONDS < deadline)) || fail "a held key did not repeat: '$(attr EditSSID text)'"
done

# Enter held down on the focused Read Config reads once: seven requests. Its repeats go on well
# past the read and the double-click time after it, in which a second click is dropped anyway.
click EditGateway
xdotool key Tab
expect_focus ButtonReadConfig "after Tab from the gateway"
xdotool keydown Return
sleep 2 # the key held down
xdotool keyup Return
wait_save_enabled
(($(requests "$log") == 7)) || fail "$(requests "$log") requests: a held Enter read more than once"
centre ButtonSaveConfig
save_x=$centre_x save_y=$centre_y

# A save is seven values, the store and the restart.
save_at --repeat 2 --delay 150
wait_requests "$log" 16
expect_requests 16 "the double click saved twice"

wait_save_enabled
save_at
wait_requests "$log" 25
sleep 0.08 # the user's pause between the clicks
save_at
expect_requests 25 "the click 80 ms after the save saved again"
echo "PASS: one read for a held Enter, one save for a double click and none for a click right after one"
