#!/usr/bin/env bash
# Two builds of the Windows downloads from one commit give the same bytes: the downloads made
# twice from the same programs, the second time from copies made later (new file times) and in
# a later second (strip and makensis see another clock).
#   reproducible_packages.sh BUILD_PACKAGES_SCRIPT BUILD_DIR STRIP
set -euo pipefail
script=$1
build=$2
strip=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$script" "$build" "$work/first" "$strip" >/dev/null
# The same build's programs and icon, as another build of the commit leaves them.
for program in src/win32/printer-wifi-config.exe src/win32/app-icon.ico src/cli/printer-wifi.exe; do
  [[ -f $build/$program ]] || continue
  mkdir -p "$work/again/$(dirname "$program")"
  cp "$build/$program" "$work/again/$program"
done
start=$(date +%s)
while (($(date +%s) == start)); do sleep 0.1; done
"$script" "$work/again" "$work/second" "$strip" >/dev/null

failed=0
for file in "$work/first"/*; do
  name=$(basename "$file")
  if ! cmp "$file" "$work/second/$name"; then
    echo "FAIL: $name differs between two builds" >&2
    failed=1
  fi
done
[[ $(ls "$work/first") == "$(ls "$work/second")" ]] || {
  echo "FAIL: the builds made different files" >&2
  failed=1
}
((failed == 0)) && echo "PASS: $(ls "$work/first" | tr '\n' ' ')built twice, the same bytes"
exit "$failed"
