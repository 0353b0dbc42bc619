#!/usr/bin/env bash
# The printer's 8-bit text in the Windows window under the system's ANSI code page, against
# printer-sim's printer under Wine.
#   window_code_page_test.sh CASE WINE64 WINESERVER PREFIX PROGRAM INSPECTOR PRINTER_SIM
#     PRINTER_WIFI
# CASE 1252: bytes 80-9F read as Windows-1252 shows them and saved back unchanged; a character
# 1252 lacks refused with a box naming the field and the character, nothing sent.
# CASE 936 (PREFIX made in Chinese, LOCPATH and LC_ALL set by the caller): a GBK password made by
# the converter, saved by the window and read back by printer-wifi.exe unchanged.
set -euo pipefail
case_name=$1
WINE64=$2
WINESERVER=$3
export WINEPREFIX=$4
PROGRAM=$5
INSPECTOR=$6
printer_sim=$7
printer_wifi=$8
command -v xdotool >/dev/null || { echo "SKIP: no xdotool"; exit 77; }
source "$(dirname "$0")/window_harness.sh"
work=$(mktemp -d)
trap 'end_window; rm -rf "$work"' EXIT
# Wine takes the code page, and the arguments' encoding, from the locale.
[[ $case_name == 1252 ]] && export LC_ALL=C.UTF-8
start_x
log=$work/wire.log

# The value bytes of each set request (its fifth byte 30) for key, one line each: "80 81 9F 41".
set_values() {
  local key_hex
  key_hex=$(printf '%s' "$1" | od -An -tx1 | tr 'a-f' 'A-F' | xargs)
  grep ' > ' "$log" | sed 's/^[0-9a-f]* > //' | grep -E '^1F 52 .. .. 30 ' | grep -F "$key_hex 00" |
    sed "s/.*$key_hex 00 //; s/ 00\$//" || true
}

case $case_name in
  1252)
    # Away for a second after the restart: longer than the presence probe's interval, so that
    # the window shows it gone before it is back.
    "$printer_sim" --wine "$WINEPREFIX" --wire-log "$log" --reset-delay 1000 --ssid Office \
      --password hex:80819D9F41 -- env WINEDEBUG=-all "$WINE64" "$PROGRAM" >"$work/program.log" 2>&1 &
    program_pid=$!
    wait_enabled ButtonReadConfig "the window did not find the printer within 30 s"
    find_window
    click ButtonReadConfig
    wait_requests "$log" 7
    wait_enabled ButtonSaveConfig "the panel not enabled again after the read"
    # € (80), the undefined 81 and 9D as the controls of their number, Ÿ (9F).
    expect EditPassword text "$(printf '\xe2\x82\xac\xc2\x81\xc2\x9d\xc5\xb8A')"
    click ButtonSaveConfig
    wait_requests "$log" 16
    [[ $(set_values WIFI_CONFIG_PASSWORD) == "80 81 9D 9F 41" ]] ||
      fail "password saved as $(set_values WIFI_CONFIG_PASSWORD)"
    until_shown "ButtonSaveConfig enabled 0"
    wait_enabled ButtonSaveConfig "the printer was not back within 30 s"
    wine_run "$INSPECTOR" set-text EditPassword "$(printf 'p\xc4\x81ss')" || fail "no password set"
    click ButtonSaveConfig
    wait_for_box
    [[ $box == 'box caption="Error" icon=1 buttons=1 owner=1 text="Password: the character \"ā\" (U+0101) cannot be sent to the printer"' ]] ||
      fail "refusal: $box"
    # The box came before anything would be sent, and the click's handler ends with it.
    close_box
    (($(requests "$log") == 16)) || fail "$(requests "$log") requests: the refused save sent"
    ;;

  936)
    "$printer_sim" --wine "$WINEPREFIX" --wire-log "$log" --reset-delay 100 -- \
      sh -c 'WINEDEBUG=-all "$1" "$2"; WINEDEBUG=-all "$1" "$3" read --show-password >"$4"' \
      sh "$WINE64" "$PROGRAM" "$printer_wifi" "$work/read.txt" >"$work/program.log" 2>&1 &
    program_pid=$!
    wait_enabled ButtonSaveConfig "the window did not find the printer within 30 s"
    find_window
    click EditHexPassword
    type_text "B4 F2 D3 A1"
    click ButtonConvert
    wait_for_box
    [[ $box == *'text="十六进制: 0xB4,0xF2,0xD3,0xA1,\n\r字符串:打印"' ]] || fail "conversion: $box"
    close_box
    inspect
    expect EditPassword text 打印
    click EditSSID
    type_text Office
    click ButtonSaveConfig
    wait_requests "$log" 9
    [[ $(set_values WIFI_CONFIG_PASSWORD) == "B4 F2 D3 A1" ]] ||
      fail "password saved as $(set_values WIFI_CONFIG_PASSWORD)"
    wait_enabled ButtonSaveConfig "the printer was not back within 30 s"
    wine_run "$INSPECTOR" close
    status=0
    wait "$program_pid" || status=$?
    program_pid=
    ((status == 0)) || fail "printer-wifi.exe read: exit $status: $(cat "$work/program.log")"
    grep -qx 'password:   打印' <(tr -d '\r' <"$work/read.txt") ||
      fail "printer-wifi.exe read: $(cat "$work/read.txt")"
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
