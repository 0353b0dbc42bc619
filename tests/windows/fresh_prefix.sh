#!/bin/sh
# fresh_prefix.sh PREFIX WINE64 WINESERVER: replaces PREFIX with a new Wine prefix.
# Runs in the locale of the caller, which becomes the prefix's language.
set -eu
prefix=$1
wine64=$2
wineserver=$3
# With LOCPATH set, the locale that LC_ALL names (zh_CN.UTF-8) is compiled there first: the
# prefix is made, as its programs will run, in that language.
if [ -n "${LOCPATH:-}" ] && [ ! -d "$LOCPATH/$LC_ALL" ]; then
  mkdir -p "$LOCPATH"
  localedef -i "${LC_ALL%%.*}" -f UTF-8 "$LOCPATH/$LC_ALL"
fi
# The last run's server would serve a new prefix that reuses the old folder's inode.
if [ -d "$prefix" ]; then WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true; fi
rm -rf "$prefix"
# Neither Mono nor Gecko is needed, and no menu entries. wineboot fails for want of the 32-bit
# half (wine32), which nothing here uses; the prefix is judged by what it made instead.
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" \
  "$wine64" wineboot --init || true
test -f "$prefix/drive_c/windows/system32/kernel32.dll"
# Windows links its interface font to a CJK font for the characters it lacks. Debian has no
# Tahoma, which Wine draws in DejaVu Sans (fonts-dejavu-core): that one takes WenQuanYi Micro Hei
# (fonts-wqy-microhei), so that Chinese text shows as Chinese and not as boxes.
WINEPREFIX=$prefix WINEDEBUG=-all "$wine64" reg add \
  'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v 'DejaVu Sans' \
  /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null
# The registry on disk before the first test's session starts.
WINEPREFIX=$prefix "$wineserver" -w
