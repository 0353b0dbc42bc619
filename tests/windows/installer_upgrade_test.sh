#!/usr/bin/env bash
# The installer as an administrator meets it under Wine: an upgrade goes to the folder the last
# install chose, a copy of a program running from it stops the installer and the uninstaller
# before anything is replaced, the uninstall record names the publisher, the size, the icon and
# the README, the installer has the program's icon, /PATH puts the command line on PATH and the
# uninstaller takes it out again, App Paths finds printer-wifi.exe, and uninstall.exe /S _?=
# waits until the files are gone.
#   installer_upgrade_test.sh BUILD_PACKAGES_SCRIPT BUILD_DIR PACKAGES_DIR WINE64 PREFIX
#                             FILE_PROBE_EXE COMPANY
set -euo pipefail
script=$1
build=$2
packages=$3
wine64=$4
export WINEPREFIX=$5 WINEDEBUG=-all
probe=$6
company=$7

# shellcheck source-path=SCRIPTDIR source=uninstall_record.sh
source "$(dirname "$0")/uninstall_record.sh"

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\PrinterWifiConfig'
app_paths='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\printer-wifi.exe'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
default_folder="$WINEPREFIX/drive_c/Program Files/Printer Wifi Config Tool"
custom='C:\ShopTools\Printers'
folder="$WINEPREFIX/drive_c/ShopTools/Printers"
rm -rf "$default_folder" "$folder"
# However it ends, what it installed goes again.
clean_up() {
  [[ -z $holder ]] || kill "$holder" 2>/dev/null
  wait
  if [[ -f $folder/uninstall.exe ]]; then wine "$folder/uninstall.exe" /S "_?=$custom" || true; fi
  rm -rf "$work" "$folder"
}
work=$(mktemp -d)
holder=
trap clean_up EXIT
path_before=$(value "$environment" Path)
installer=$(ls "$packages"/printer-wifi-config-*-setup-amd64.exe)
version=$(basename "$installer" | sed 's/^printer-wifi-config-\(.*\)-setup-amd64.exe$/\1/')
"$script" "$build" "$work/old" "${CMAKE_STRIP:-x86_64-w64-mingw32-strip}" 0.9.0 >/dev/null
old=$work/old/printer-wifi-config-0.9.0-setup-amd64.exe

# 0.9.0 in a folder of the administrator's choice, then this version over it with no folder
# given: it goes where 0.9.0 went, and nothing is left in the default folder.
wine "$old" /S "/D=$custom" || fail "0.9.0 did not install"
[[ $(value "$key" DisplayVersion) == 0.9.0 ]] || fail "0.9.0 is not recorded"

# A copy of printer-wifi.exe that runs from the folder (waiting for its password) holds it: its
# file no longer opens for writing, which is what the installer looks at, once it has started.
mkfifo "$work/stdin"
wine "$folder/printer-wifi.exe" write --password-stdin <"$work/stdin" >/dev/null 2>&1 &
holder=$!
exec 3>"$work/stdin"
deadline=$((SECONDS + 30))
while wine "$probe" writable "$folder/printer-wifi.exe"; do
  ((SECONDS < deadline)) || fail "printer-wifi.exe did not start"
  sleep 0.2
done
code=0
wine "$installer" /S || code=$?
((code == 2)) || fail "the installer exits $code, not 2, while printer-wifi.exe runs"
[[ $(value "$key" DisplayVersion) == 0.9.0 ]] || fail "the installer went on while it ran"
code=0
wine "$folder/uninstall.exe" /S "_?=$custom" || code=$?
((code == 2)) || fail "the uninstaller exits $code, not 2, while printer-wifi.exe runs"
[[ -f $folder/printer-wifi.exe ]] || fail "the uninstaller removed a running program"
exec 3>&-
wait "$holder" || true
holder=

wine "$installer" /S || fail "the upgrade failed"
[[ $(value "$key" DisplayVersion) == "$version" ]] || fail "not upgraded: $(value "$key" DisplayVersion)"
[[ $(value "$key" InstallLocation) == "$custom" ]] ||
  fail "the upgrade went to $(value "$key" InstallLocation), not $custom"
[[ ! -e $default_folder ]] || fail "the upgrade left a copy in $default_folder"
for file in printer-wifi-config.exe printer-wifi.exe README.txt LICENSE.txt uninstall.exe; do
  [[ -f $folder/$file ]] || fail "no $file in $folder"
done

# The record: who publishes it, how large it is, its icon and a help link that exists.
check_record "$key" "$folder" "$company"

# The installer shows the window's icon, not NSIS's.
ours=$(wine "$probe" icons "$folder/printer-wifi-config.exe" | tr -d '\r' | sort)
shown=$(wine "$probe" icons "$installer" | tr -d '\r' | sort)
[[ -n $ours && $shown == "$ours" ]] || fail "the installer's icon is not the program's: $shown"

# printer-wifi by name through App Paths, where Start's Run box looks, with PATH left alone
# (Wine's ShellExecute needs a display to follow it); then with /PATH on PATH for a new Command
# Prompt in any folder.
[[ $(value "$app_paths") == "$custom\\printer-wifi.exe" &&
   $(value "$app_paths" Path) == "$custom" ]] ||
  fail "App Paths: $(wine reg query "$app_paths" /reg:64 | tr -d '\r')"
[[ $(value "$environment" Path) == "$path_before" ]] || fail "PATH changed without /PATH"
wine "$installer" /S /PATH || fail "the install with /PATH failed"
path=$(value "$environment" Path)
[[ ";$path;" == *";$custom;"* ]] || fail "PATH is $path"
[[ $path == "$path_before;$custom" ]] || fail "PATH was $path_before, is $path"
shown=$(cd "$work" && wine cmd /c "printer-wifi --version" | tr -d '\r')
[[ $shown == "printer-wifi $version" ]] || fail "printer-wifi on PATH says: $shown"

# _?= makes the uninstaller wait: when it returns, the files and the record are gone, and PATH
# is as it was.
wine "$folder/uninstall.exe" /S "_?=$custom" || fail "the uninstaller failed"
left=$(ls "$folder")
[[ $left == uninstall.exe ]] || fail "after the uninstaller returned: $left"
[[ $(value "$environment" Path) == "$path_before" ]] || fail "PATH left: $(value "$environment" Path)"
if wine reg query "$key" /reg:64 >/dev/null 2>&1; then fail "the uninstall record is left"; fi
if wine reg query "$app_paths" /reg:64 >/dev/null 2>&1; then fail "App Paths is left"; fi
echo "PASS: upgraded in $custom, refused while running, on PATH and off it again"
