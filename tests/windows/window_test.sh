#!/usr/bin/env bash
# The Windows window under Wine, read through its controls and driven with real clicks.
#   window_test.sh CASE WINE64 WINESERVER PREFIX PROGRAM INSPECTOR OUTPUT_DIR
# CASE: start, presence, field_rules, converter, error_boxes, focus, mode_keys, command_line.
# Leaves OUTPUT_DIR/CASE.png.
set -euo pipefail
case_name=$1
WINE64=$2
WINESERVER=$3
export WINEPREFIX=$4
PROGRAM=$5
INSPECTOR=$6
out=$7
command -v xdotool >/dev/null || { echo "SKIP: no xdotool"; exit 77; }
source "$(dirname "$0")/window_harness.sh"
mkdir -p "$out"
work=$(mktemp -d)
trap 'unplug_dead_printer; end_window; rm -rf "$work"' EXIT
unplug_dead_printer
start_x

# Each field right of its label; labels sized to their text keep their right edge.
check_layout() {
  local item
  for item in PanelPrinterInfo:0,0,398,61 SeparatorLine:0,61,398,12 PanelConfig:0,73,398,353 \
    ImagePrinter:16,16,32,32 ImagePrinterDark:16,16,32,32 \
    EditSSID:112,47,161,26 \
    EditPassword:112,117,161,26 EditIPAddress:112,152,161,26 EditNetmask:112,187,161,26 \
    EditGateway:112,222,161,26 ButtonReadConfig:25,309,110,33 ButtonSaveConfig:264,309,110,33 \
    EditHexPassword:112,261,169,26 ButtonConvert:296,264,75,25; do
    expect "${item%%:*}" place "${item#*:}"
  done
  # Boxes and the list keep their place and grow to the right only to show their text; STA,
  # designed 5 pixels into AP, ends where AP begins.
  local box x y w h
  for item in ComboBoxEncryption:112,82,145,26 RadioButtonSTA:112,19,59,17 RadioButtonAP:171,19,64,17 \
    CheckBoxPasswordVisible:284,121,65,17 CheckBoxDynamic:284,156,97,17 \
    CheckBoxAPVisible:284,51,65,17; do
    box=${item%%:*}
    IFS=, read -r x y w h <<<"$(attr "$box" place)"
    [[ $x,$y,$h == "$(cut -d, -f1,2,4 <<<"${item#*:}")" ]] && ((w >= $(cut -d, -f3 <<<"${item#*:}"))) ||
      fail "$box at $x,$y,$w,$h, designed ${item#*:}"
  done
  IFS=, read -r x _ w _ <<<"$(attr RadioButtonSTA place)"
  ((x + w == 171)) || fail "STA ends at $((x + w)), not where AP begins"
  local label left width
  for label in LabelWifiMode LabelSSID LabelPassword LabelIPAddress LabelNetmask LabelGateway \
    LabelEncryption; do
    IFS=, read -r left _ width _ <<<"$(attr "$label" place)"
    local right=96
    [[ $label == LabelEncryption ]] && right=97
    ((left + width == right)) || fail "$label ends at $((left + width)), not $right"
  done
  [[ $(attr LabelPasswordConvert place) == 6,264,* ]] || fail "converter label not at 6"
  [[ $(attr LabelPrinterInfoDark place) == 68,24,* ]] || fail "grey caption not at 68,24"
}

case $case_name in
  start)
    start_window
    # Aware of each monitor's DPI, as its manifest says, and at 96 the layout's own size.
    grep -q '^MainWindow client=398x426 resize=0 minimise=0 maximise=0 dpi=96 awareness=2 text="Printer Wifi Config Tool QTX-1.0"' \
      "$work/controls" || fail "window: $(head -n1 "$work/controls")"
    [[ $(grep -c . "$work/controls") -eq 31 ]] || fail "not 30 controls and the window"
    check_layout
    expect ImagePrinter visible 0
    expect LabelPrinterInfo visible 0
    expect ImagePrinterDark visible 1
    expect LabelPrinterInfoDark text "Please Plug In Printer's USB Cable"
    expect LabelWifiMode text "WIFI Mode:"
    expect LabelPasswordConvert text "Password For:"
    expect ButtonConvert text Convert
    expect RadioButtonSTA checked 1
    expect RadioButtonAP checked 0
    expect ComboBoxEncryption selected 5
    expect ComboBoxEncryption text WPA2_ENTERPRISE
    expect EditSSID limit 30
    expect EditPassword limit 30
    expect EditPassword mask 42
    expect CheckBoxAPVisible visible 0
    expect CheckBoxAPVisible checked 1
    # Every control of the panel disabled, every one named for screen readers.
    while read -r name rest; do
      [[ $name == MainWindow ]] && continue
      [[ $rest == *' name=""'* ]] && fail "$name has no accessible name"
      case $name in
        PanelPrinterInfo | ImagePrinter* | LabelPrinterInfo* | SeparatorLine) ;;
        *) [[ $rest == *' enabled=0 '* ]] || fail "$name is enabled without a printer" ;;
      esac
    done <"$work/controls"
    expect CheckBoxPasswordVisible name "Password Visible"
    expect CheckBoxAPVisible name "Access Point Visible"
    expect EditSSID name SSID
    expect ImagePrinterDark name "No printer found"
    import -window "$wid" "$out/start.png"
    # The close box ends the program with status 0.
    wine_run "$INSPECTOR" close
    status=0
    wait "$program_pid" || status=$?
    program_pid=
    ((status == 0)) || fail "exit status $status on close"
    ;;

  presence)
    start_window
    # No printer: the grey pair blinks, the bright one never shows.
    seen="" deadline=$((SECONDS + 10))
    until [[ $seen == *0* && $seen == *1* ]]; do
      ((SECONDS < deadline)) || fail "the grey pair did not blink within 10 s: $seen"
      inspect
      [[ $(attr ImagePrinter visible) == 0 ]] || fail "bright picture without a printer"
      seen+=$(attr ImagePrinterDark visible)
    done
    plug_dead_printer
    checks=("ImagePrinter visible 1" "LabelPrinterInfo visible 1" "ImagePrinterDark visible 0"
      "LabelPrinterInfoDark visible 0")
    for name in PanelConfig ButtonReadConfig ButtonSaveConfig EditHexPassword ButtonConvert \
      EditIPAddress; do
      checks+=("$name enabled 1")
    done
    until_shown "${checks[@]}"
    import -window "$wid" "$out/presence.png"
    unplug_dead_printer
    checks=("ImagePrinter visible 0")
    for name in PanelConfig ButtonReadConfig ButtonSaveConfig EditHexPassword ButtonConvert; do
      checks+=("$name enabled 0")
    done
    until_shown "${checks[@]}"
    ;;

  field_rules)
    plug_dead_printer
    start_window
    wait_enabled EditIPAddress "the panel not enabled within 30 s with a printer plugged in"
    click EditIPAddress
    type_text 192.168.1.20
    click CheckBoxDynamic
    until_shown "EditIPAddress text 0.0.0.0" "EditIPAddress enabled 0" "LabelNetmask visible 0" \
      "EditNetmask visible 0" "LabelGateway visible 0" "EditGateway visible 0"
    # Another pass, from the password "Visible" box, keeps the address for the way back.
    click CheckBoxPasswordVisible
    until_shown "EditPassword mask 0"
    click CheckBoxPasswordVisible
    click CheckBoxDynamic
    until_shown "EditIPAddress text 192.168.1.20" "EditIPAddress enabled 1" "EditPassword mask 42" \
      "LabelNetmask visible 1" "EditNetmask visible 1" "LabelGateway visible 1" \
      "EditGateway visible 1"
    click CheckBoxDynamic
    click RadioButtonAP
    until_shown "RadioButtonSTA checked 0" "CheckBoxDynamic checked 0" "CheckBoxDynamic visible 0" \
      "CheckBoxAPVisible visible 1" "EditIPAddress enabled 1" "EditIPAddress text 0.0.0.0" \
      "EditNetmask visible 1" "EditGateway visible 0"
    click RadioButtonSTA
    until_shown "EditIPAddress text 192.168.1.20" "EditGateway visible 1" "CheckBoxAPVisible visible 0"
    # Typing stops at 30 characters; picking AUTO empties the password.
    click EditSSID
    type_text "abcdefghijklmnopqrstuvwxyz0123456789"
    click EditPassword
    type_text secret
    click ComboBoxEncryption
    xdotool key Home Return
    until_shown "EditSSID text abcdefghijklmnopqrstuvwxyz0123" "ComboBoxEncryption selected 0" \
      "EditPassword text "
    # Tab goes through the panel in its order: of the mode pair only the selected button, as in
    # any Windows group, and the hidden access-point box is left out.
    click RadioButtonSTA
    expect_focus RadioButtonSTA "after a click on it"
    order=RadioButtonSTA
    for name in EditSSID ComboBoxEncryption EditPassword EditIPAddress EditNetmask EditGateway \
      ButtonReadConfig ButtonSaveConfig CheckBoxPasswordVisible CheckBoxDynamic EditHexPassword \
      ButtonConvert RadioButtonSTA; do
      xdotool key Tab
      expect_focus "$name" "after Tab from ${order##* } (tab order so far: $order)"
      order+=" $name"
    done
    import -window "$wid" "$out/field_rules.png"
    ;;

  converter)
    plug_dead_printer
    start_window
    wait_enabled EditHexPassword "the hex field not enabled within 30 s with a printer plugged in"
    click EditHexPassword
    type_text "41 62 7a"
    click ButtonConvert
    wait_for_box
    [[ $box == 'box caption="printer-wifi-config" icon=0 buttons=1 owner=1 text="十六进制: 0x41,0x62,0x7A,\n\r字符串:Abz"' ]] ||
      fail "conversion: $box"
    import -window root "$out/converter.png"
    close_box
    until_shown "EditPassword text Abz"
    # Enter in the hex field converts too; a bad character keeps the password.
    click EditHexPassword
    type_text " 0x"
    xdotool key Return
    wait_for_box
    [[ $box == 'box caption="printer-wifi-config" icon=0 buttons=1 owner=1 text="错误的十六进制密码"' ]] ||
      fail "refusal: $box"
    # Drawn in Chinese: nine glyphs, not the boxes of a font that lacks them.
    import -window root "$out/converter-refusal.png"
    python3 "$(dirname "$0")/check_not_boxes.py" "$out/converter-refusal.png" \
      "$(wine_run "$INSPECTOR" box-text)" 9 || fail "the refusal is drawn as boxes"
    close_box
    inspect
    expect EditPassword text Abz
    # Enter on the focused button clicks it.
    click EditHexPassword
    xdotool key Tab
    expect_focus ButtonConvert "after Tab from the hex field"
    xdotool key Return
    wait_for_box
    [[ $box == *'text="错误的十六进制密码"' ]] || fail "Enter on Convert: $box"
    close_box
    ;;

  error_boxes)
    plug_dead_printer
    start_window
    wait_enabled ButtonReadConfig "Read Config not enabled within 30 s with a printer plugged in"
    click ButtonReadConfig
    wait_for_box
    [[ $box == 'box caption="Error" icon=1 buttons=1 owner=1 text="Error Read Config"' ]] ||
      fail "read: $box"
    import -window root "$out/error_boxes.png"
    close_box
    until_shown "ButtonReadConfig enabled 1"
    click ButtonSaveConfig
    wait_for_box
    [[ $box == 'box caption="Error" icon=1 buttons=1 owner=1 text="SSIDValue Error"' ]] ||
      fail "empty SSID: $box"
    close_box
    click EditSSID
    type_text Home-Net_2.4
    click EditNetmask
    type_text " 255.255.255.0xyz"
    click ButtonSaveConfig
    wait_for_box
    [[ $box == 'box caption="Error" icon=1 buttons=1 owner=1 text="Error Save Config"' ]] ||
      fail "save: $box"
    close_box
    inspect
    expect EditNetmask text 255.255.255.0
    expect EditIPAddress text 0.0.0.0
    grep -q "save failed" "$work/program.log" || fail "the save's reason was not logged"
    ;;

  focus)
    # Keys typed right after each box, and after another window had the keyboard, go where the
    # focus was: the SSID rule's own choice, the field typed in, the button clicked.
    plug_dead_printer
    start_window
    wait_enabled EditSSID "the SSID field not enabled within 30 s with a printer plugged in"
    click EditSSID
    type_text "my net"
    click ButtonSaveConfig
    wait_for_box
    [[ $box == *'text="SSIDValue Error"' ]] || fail "SSID with a blank: $box"
    close_box
    expect_focus EditSSID "after the SSID box"
    type_text Home
    until_shown "EditSSID text Home"
    xdotool key Tab
    expect_focus ComboBoxEncryption "after Tab from the SSID"
    for button in ButtonReadConfig ButtonSaveConfig; do
      click "$button"
      wait_for_box
      [[ $box == *'text="Error '* ]] || fail "$button: $box"
      close_box
      expect_focus "$button" "after its box"
      xdotool key Return
      wait_for_box
      close_box
      expect_focus "$button" "after Enter and its box"
    done
    click EditHexPassword
    type_text 41
    xdotool key Return
    wait_for_box
    close_box
    expect_focus EditHexPassword "after the converter's box"
    type_text " 42"
    until_shown "EditHexPassword text 41 42"
    click ButtonConvert
    wait_for_box
    [[ $box == *'字符串:AB"' ]] || fail "conversion: $box"
    close_box
    expect_focus ButtonConvert "after the converter's box"
    click EditHexPassword
    expect_focus EditHexPassword "after a click on it"
    wine_run "$INSPECTOR" activate-other || fail "the activation did not come back"
    expect_focus EditHexPassword "after another window had the keyboard"
    type_text 43
    until_shown "EditHexPassword text 41 4243"
    ;;

  mode_keys)
    # The mode pair as a dialog's radio group: one tab stop, the checked button; the arrow keys
    # select the other, which runs the field rules as a click does.
    plug_dead_printer
    start_window
    wait_enabled RadioButtonSTA "STA not enabled within 30 s with a printer plugged in"
    click RadioButtonSTA
    xdotool key Tab
    expect_focus EditSSID "after Tab from STA"
    xdotool key shift+Tab
    expect_focus RadioButtonSTA "after Shift+Tab from the SSID"
    xdotool key Right
    expect_focus RadioButtonAP "after the right arrow"
    until_shown "RadioButtonAP checked 1" "RadioButtonSTA checked 0" "CheckBoxAPVisible visible 1" \
      "EditGateway visible 0"
    xdotool key Tab
    expect_focus EditSSID "after Tab from AP"
    xdotool key shift+Tab
    expect_focus RadioButtonAP "after Shift+Tab into the group with AP checked"
    xdotool key Up
    expect_focus RadioButtonSTA "after the up arrow"
    until_shown "RadioButtonSTA checked 1" "CheckBoxAPVisible visible 0" "EditGateway visible 1"
    ;;

  command_line)
    # --version and --help answer in a plain box, an unknown option in an error box, and none
    # opens the window; the status is 0, or 2 for the unknown option.
    lone_box() {
      local option=$1 icon=$2 expected_status=$3 pattern=$4 deadline=$((SECONDS + 15)) status=0
      WINEDEBUG=-all "$WINE64" "$PROGRAM" "$option" >"$work/program.log" 2>&1 &
      program_pid=$!
      until box=$(wine_run "$INSPECTOR" lone-boxes 2>/dev/null | head -n1) && [[ -n $box ]]; do
        ((SECONDS < deadline)) || fail "$option: no box within 15 s"
        sleep 0.2
      done
      [[ $box =~ ^'box caption="printer-wifi-config" icon='$icon' buttons=1 owner=0 text="'$pattern ]] ||
        fail "$option: $box"
      wine_run "$INSPECTOR" lone-boxes >/dev/null 2>&1 || fail "$option opened the window"
      wine_run "$INSPECTOR" close-lone-box || fail "$option: no box to close"
      wait "$program_pid" || status=$?
      program_pid=
      ((status == expected_status)) || fail "$option: exit status $status, not $expected_status"
    }
    lone_box --version 0 0 'printer-wifi-config [0-9]+[.][0-9]+[.][0-9]+"$'
    lone_box --help 0 0 'Usage: printer-wifi-config [[]--help [|] --version[]]\\n\\nOpens the window'
    lone_box -h 0 0 'Usage: printer-wifi-config '
    lone_box --verbose 1 2 'unknown option --verbose [(]see printer-wifi-config --help[)]"$'
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
