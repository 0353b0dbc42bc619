#!/usr/bin/env bash
# The MSI as a managed roll-out uses it, under Wine: msiexec /i … /qn installs the programs, the
# README, the Start-menu entry, the App Paths entry and an uninstall record like the NSIS
# installer's for all users; the same over an older version (same UpgradeCode) replaces it,
# leaving one record; msiexec /x … /qn leaves nothing behind.
#   msi_test.sh BUILD_PACKAGES_SCRIPT BUILD_DIR PACKAGES_DIR WINE64 PREFIX COMPANY
set -euo pipefail
script=$1
build=$2
packages=$3
wine64=$4
export WINEPREFIX=$5 WINEDEBUG=-all
company=$6

# shellcheck source-path=SCRIPTDIR source=uninstall_record.sh
source "$(dirname "$0")/uninstall_record.sh"
product_code() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }

package=$(ls "$packages"/printer-wifi-config-*-amd64.msi)
archive=$(ls "$packages"/printer-wifi-config-*-windows-amd64.zip)
version=$(basename "$package" | sed 's/^printer-wifi-config-\(.*\)-amd64.msi$/\1/')
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\printer-wifi.exe'
folder="$WINEPREFIX/drive_c/Program Files/Printer Wifi Config Tool"
custom='C:\Program Files\Printer Wifi Config Tool'
# Wine puts a per-machine package's shortcuts in the user's Programs folder, Windows in all
# users'; the entry is the one of the two that exists.
menus=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
       "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs")
shortcut_count() { ls "${menus[@]/%//Printer Wifi Config Tool.lnk}" 2>/dev/null | wc -l; }

work=$(mktemp -d)
new_code=$(product_code "$package")
clean_up() {
  wine msiexec /x "$package" /qn >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap clean_up EXIT
"$script" "$build" "$work/old" "${CMAKE_STRIP:-x86_64-w64-mingw32-strip}" 0.9.0 >/dev/null
old=$work/old/printer-wifi-config-0.9.0-amd64.msi
old_code=$(product_code "$old")
[[ -n $old_code && -n $new_code && $old_code != "$new_code" ]] ||
  fail "product codes: 0.9.0 $old_code, $version $new_code"

wine msiexec /i "$old" /qn || fail "0.9.0 did not install"
[[ $(value "$uninstall\\$old_code" DisplayVersion) == 0.9.0 ]] || fail "0.9.0 is not recorded"

wine msiexec /i "$package" /qn || fail "the upgrade did not install"
if wine reg query "$uninstall\\$old_code" /reg:64 >/dev/null 2>&1; then
  fail "0.9.0's record is left beside $version's"
fi
record="$uninstall\\$new_code"
[[ $(value "$record" DisplayVersion) == "$version" ]] || fail "not recorded as $version"
[[ $(value "$record" DisplayName) == "Printer Wifi Config Tool" ]] ||
  fail "DisplayName: $(value "$record" DisplayName)"
check_record "$record" "$folder" "$company"
[[ $(value "$record" InstallLocation) == "$custom"* ]] ||
  fail "InstallLocation: $(value "$record" InstallLocation)"

programs=(printer-wifi-config.exe)
[[ -f $build/src/cli/printer-wifi.exe ]] && programs+=(printer-wifi.exe)
[[ $(ls "$folder" | sort) == "$(printf '%s\n' "${programs[@]}" LICENSE.txt README.txt | sort)" ]] ||
  fail "installed: $(ls "$folder")"
for program in "${programs[@]}"; do
  unzip -p "$archive" "$program" | cmp - "$folder/$program" ||
    fail "$program differs between the zip and the MSI's installation"
done
(($(shortcut_count) == 1)) || fail "no Start-menu entry"
if [[ -f $build/src/cli/printer-wifi.exe ]]; then
  [[ $(value "$app_paths") == "$custom\\printer-wifi.exe" ]] ||
    fail "App Paths: $(value "$app_paths")"
fi

wine msiexec /x "$package" /qn || fail "msiexec /x failed"
[[ ! -e $folder ]] || fail "left behind: $(ls "$folder")"
(($(shortcut_count) == 0)) || fail "the Start-menu entry is left"
for key in "$record" "$app_paths" 'HKLM\Software\printer-wifi-config'; do
  if wine reg query "$key" /reg:64 >/dev/null 2>&1; then fail "$key is left"; fi
done
echo "PASS: $version over 0.9.0 by its UpgradeCode, and removed without a trace"
