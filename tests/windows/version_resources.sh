#!/usr/bin/env bash
# Each program and the installer carry a version record that names the product, the company,
# what the file is and the project's version, as Explorer's Details read it (file_probe.exe,
# through version.dll).
#   version_resources.sh WINE64 PREFIX FILE_PROBE_EXE VERSION PRODUCT COMPANY FILE…
set -euo pipefail
wine64=$1
export WINEPREFIX=$2 WINEDEBUG=-all
probe=$3
version=$4
product=$5
company=$6
shift 6

failed=0
for file in "$@"; do
  record=$("$wine64" "$probe" version "$file" | tr -d '\r') || {
    echo "FAIL: $(basename "$file") has no version record" >&2
    failed=1
    continue
  }
  for line in "FileVersion#=$version.0" "CompanyName=$company" "ProductName=$product" \
      "FileVersion=$version" "ProductVersion=$version"; do
    if ! grep -qxF "$line" <<<"$record"; then
      echo "FAIL: $(basename "$file") lacks $line; its record: $record" >&2
      failed=1
    fi
  done
  grep -q '^FileDescription=.' <<<"$record" || {
    echo "FAIL: $(basename "$file") has no FileDescription" >&2
    failed=1
  }
done
((failed == 0)) && echo "PASS: $# files carry the version record"
exit "$failed"
