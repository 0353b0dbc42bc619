#!/usr/bin/env bash
# The installer's pages as a person clicks through them, under Wine on a private X server: the
# last page offers to start the window, checked, and to show the README, unchecked; the
# programs are then installed in the folder given.
#   installer_finish_test.sh WINE64 WINESERVER PREFIX PACKAGES_DIR INSTALLER_PAGES_EXE
# Exits 77 when Xvfb is missing.
set -euo pipefail
WINE64=$1 WINESERVER=$2
export WINEPREFIX=$3 WINEDEBUG=-all
packages=$4
pages=$5
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
# shellcheck source-path=SCRIPTDIR source=window_harness.sh
source "$(dirname "$0")/window_harness.sh"
work=$(mktemp -d)
folder='C:\FinishPage'
unix_folder=$WINEPREFIX/drive_c/FinishPage
clean_up() {
  if [[ -f $unix_folder/uninstall.exe ]]; then
    "$WINE64" "$unix_folder/uninstall.exe" /S "_?=$folder" >/dev/null 2>&1 || true
  fi
  end_window
  rm -rf "$work" "$unix_folder"
}
trap clean_up EXIT
installer=$(ls "$packages"/printer-wifi-config-*-setup-amd64.exe)

start_x
"$WINE64" "$installer" "/D=$folder" >"$work/program.log" 2>&1 &
program_pid=$!
offers=$(wine_run "$pages" "Printer Wifi Config Tool") || fail "no finish page: $offers"
wait "$program_pid" || fail "the installer exited with $?"
program_pid=
[[ $offers == *"Start Printer Wifi Config Tool=1"* ]] ||
  fail "the last page does not offer to start the window, checked: $offers"
[[ $offers == *"Show Readme=0"* ]] || fail "the last page does not offer the README: $offers"
for file in printer-wifi-config.exe README.txt uninstall.exe; do
  [[ -f $unix_folder/$file ]] || fail "no $file in $folder"
done
echo "PASS: the last page offers: $(tr '\n' ' ' <<<"$offers")"
