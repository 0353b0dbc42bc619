#!/bin/sh
# links_no_qt.sh PROGRAM: fails when PROGRAM needs a Qt library, directly or through another.
set -eu
libraries=$(ldd "$1")
echo "$libraries"
if echo "$libraries" | grep -i 'libqt'; then
  echo "FAIL: $1 loads Qt" >&2
  exit 1
fi
# ldd itself must have worked: the C++ runtime is always there.
echo "$libraries" | grep -q 'libstdc++' || { echo "FAIL: no libraries listed for $1" >&2; exit 1; }
