#!/usr/bin/env bash
# The Windows window against printer-sim's printer under Wine, beside the Qt window against the
# same printer on Linux: Read Config fills the seven values, Save Config sends what the Qt
# window sends, byte for byte, and both windows draw their controls in the same places.
#   window_printer_test.sh WINE64 WINESERVER PREFIX PROGRAM INSPECTOR PRINTER_SIM QT_PROGRAM OUT
# Leaves OUT/read-win32.png and OUT/read-qt.png, the two windows after the read.
set -euo pipefail
WINE64=$1
WINESERVER=$2
export WINEPREFIX=$3
PROGRAM=$4
INSPECTOR=$5
printer_sim=$6
qt_program=$7
out=$8
command -v xdotool >/dev/null || { echo "SKIP: no xdotool"; exit 77; }
[[ -x $qt_program ]] || { echo "SKIP: no Linux window at $qt_program"; exit 77; }
here=$(dirname "$0")
source "$here/window_harness.sh"
mkdir -p "$out"
work=$(mktemp -d)
trap 'stop_processes "${qt_pid:-}"; end_window; rm -rf "$work"' EXIT
start_x

settings=(--mode 0 --ssid Office-2.4 --encryption 3 --password hex:7365637265743121
  --ip 192.168.1.100 --netmask 255.255.255.0 --gateway 192.168.1.1)

# The Win32 window under printer-sim's Wine printer.
"$printer_sim" --wine "$WINEPREFIX" --wire-log "$work/win32.log" "${settings[@]}" -- \
  env WINEDEBUG=-all "$WINE64" "$PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!
wait_enabled ButtonReadConfig "the window did not find the printer within 30 s"
find_window
click ButtonReadConfig
wait_requests "$work/win32.log" 7
until_shown "EditGateway text 192.168.1.1" "ButtonSaveConfig enabled 1"
expect RadioButtonSTA checked 1
expect RadioButtonAP checked 0
expect CheckBoxAPVisible checked 1
expect EditSSID text Office-2.4
expect ComboBoxEncryption selected 3
expect EditPassword text 'secret1!'
expect EditPassword mask 42
expect CheckBoxDynamic checked 0
expect EditIPAddress text 192.168.1.100
expect EditNetmask text 255.255.255.0
expect EditGateway text 192.168.1.1
expect ButtonSaveConfig enabled 1
import -window "$wid" "$out/read-win32.png"
click ButtonSaveConfig
wait_requests "$work/win32.log" 16
# No state marks a box that does not come: give it the time one would take.
sleep 0.5
wine_run "$INSPECTOR" boxes >"$work/boxes"
[[ ! -s $work/boxes ]] || fail "a box after the save: $(cat "$work/boxes")"
stop_processes "$program_pid"
program_pid=

# The Qt window under printer-sim's USB printer, clicked at the same places.
QT_QPA_PLATFORM=xcb "$printer_sim" --wire-log "$work/qt.log" "${settings[@]}" -- "$qt_program" \
  >"$work/qt-program.log" 2>&1 &
qt_pid=$!
find_window
sleep 1.5
click ButtonReadConfig
wait_requests "$work/qt.log" 7
sleep 0.8
import -window "$wid" "$out/read-qt.png"
click ButtonSaveConfig
wait_requests "$work/qt.log" 16

# Both sent the same sixteen requests: seven gets, seven sets, the store and the restart.
diff <(grep ' > ' "$work/qt.log" | sed 's/^[0-9a-f]* //') \
  <(grep ' > ' "$work/win32.log" | sed 's/^[0-9a-f]* //') >"$work/diff" ||
  fail "the windows sent different requests:$(printf '\n'; cat "$work/diff")"
grep -q 'power_reset\|70 6F 77 65 72 5F 72 65 73 65 74' "$work/win32.log" ||
  fail "no restart in the wire log"
python3 "$here/compare_layout.py" "$out/read-qt.png" "$out/read-win32.png" ||
  fail "the two windows place their controls differently"
echo "PASS: read and save as the Linux window does"
