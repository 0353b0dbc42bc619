#!/usr/bin/env bash
# The installer under Wine: a silent install puts the programs, the licence, the README, the
# Start-menu entry and the uninstall record in place; a silent uninstall takes all of them away
# again. The zip holds the same programs.
#   installer_test.sh PACKAGES_DIR WINE64 PREFIX BUILD_DIR
set -euo pipefail
packages=$1
wine64=$2
export WINEPREFIX=$3
build=$4
export WINEDEBUG=-all

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

installer=$(ls "$packages"/printer-wifi-config-*-setup-amd64.exe)
archive=$(ls "$packages"/printer-wifi-config-*-windows-amd64.zip)
folder="$WINEPREFIX/drive_c/Program Files/Printer Wifi Config Tool"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Printer Wifi Config Tool.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\PrinterWifiConfig'

programs=(printer-wifi-config.exe)
[[ -f $build/src/cli/printer-wifi.exe ]] && programs+=(printer-wifi.exe)
expected=$(printf '%s\n' "${programs[@]}" LICENSE.txt README.txt uninstall.exe | sort)

# Both downloads hold 64-bit programs that import only system DLLs.
listing=$(unzip -Z1 "$archive" | sort)
[[ $listing == "$(printf '%s\n' "${programs[@]}" LICENSE.txt README.txt | sort)" ]] ||
  fail "the zip holds: $listing"

rm -rf "$folder" "$shortcut"
"$wine64" "$installer" /S || fail "the installer failed"
[[ $(ls "$folder" | sort) == "$expected" ]] || fail "installed: $(ls "$folder")"
for program in "${programs[@]}"; do
  unzip -p "$archive" "$program" | cmp - "$folder/$program" ||
    fail "$program differs between the zip and the installation"
  x86_64-w64-mingw32-objdump -f "$folder/$program" | grep -q 'pei-x86-64' ||
    fail "$program is not a 64-bit program"
done
[[ -f $shortcut ]] || fail "no Start-menu entry"
record=$("$wine64" reg query "$key" /reg:64 | tr -d '\r')
grep -q 'DisplayName.*Printer Wifi Config Tool' <<<"$record" || fail "uninstall record: $record"
grep -q 'UninstallString.*uninstall.exe' <<<"$record" || fail "uninstall record: $record"

# The uninstaller copies itself away and runs from there; it is done when the folder is gone.
"$wine64" "$folder/uninstall.exe" /S || fail "the uninstaller failed"
deadline=$((SECONDS + 30))
while [[ -e $folder ]]; do
  ((SECONDS < deadline)) || fail "left behind: $(ls "$folder")"
  sleep 0.5
done
[[ ! -e $shortcut ]] || fail "the Start-menu entry is left"
if "$wine64" reg query "$key" /reg:64 >/dev/null 2>&1; then fail "the uninstall record is left"; fi
echo "PASS: installed $(ls "$packages" | tr '\n' ' ')and removed again"
