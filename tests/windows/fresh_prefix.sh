#!/bin/sh
# fresh_prefix.sh PREFIX WINE64 WINESERVER: replaces PREFIX with a new Wine prefix.
set -eu
prefix=$1
wine64=$2
wineserver=$3
# The last run's server would serve a new prefix that reuses the old folder's inode.
if [ -d "$prefix" ]; then WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true; fi
rm -rf "$prefix"
# Neither Mono nor Gecko is needed, and no menu entries. wineboot fails for want of the 32-bit
# half (wine32), which nothing here uses; the prefix is judged by what it made instead.
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=" \
  "$wine64" wineboot --init || true
test -f "$prefix/drive_c/windows/system32/kernel32.dll"
