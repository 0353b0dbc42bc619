#!/usr/bin/env bash
# The Windows window at a display scaling: Wine at DPI dots per inch, the window laid out at the
# layout's pixels scaled by DPI / 96, no check box or radio glyph clipped (check_dpi_layout.py).
#   window_dpi_test.sh DPI WINE64 WINESERVER PREFIX PROGRAM INSPECTOR OUTPUT_DIR
# Leaves OUTPUT_DIR/dpi-DPI.png.
set -euo pipefail
dpi=$1
WINE64=$2
WINESERVER=$3
export WINEPREFIX=$4
PROGRAM=$5
INSPECTOR=$6
out=$7
command -v xdotool >/dev/null || { echo "SKIP: no xdotool"; exit 77; }
here=$(dirname "$0")
source "$here/window_harness.sh"
mkdir -p "$out"
work=$(mktemp -d)
trap 'unplug_dead_printer; end_window; rm -rf "$work"' EXIT
# Room for the window at 150 %.
start_x -screen 0 1280x1024x24
# What winecfg's screen resolution sets; each program reads it as it starts.
wine_run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
plug_dead_printer
start_window
wait_enabled ButtonReadConfig "the window did not find the printer within 30 s"
sleep 0.6
inspect
import -window "$wid" "$out/dpi-$dpi.png"
python3 "$here/check_dpi_layout.py" "$dpi" "$work/controls" "$out/dpi-$dpi.png" ||
  fail "the window at $dpi dpi is not the layout scaled"
echo "PASS: $dpi dpi"
