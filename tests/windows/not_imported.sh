#!/bin/sh
# not_imported.sh OBJDUMP PROGRAM.exe DLL…: PROGRAM does not load any of the DLLs at start-up
# (it binds them when it first needs them, or never), which under Wine costs start-up time.
set -eu
objdump=$1
program=$2
shift 2
imports=$("$objdump" -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:upper:]' '[:lower:]')
status=0
for dll in "$@"; do
  if printf '%s\n' "$imports" | grep -qxF "$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')"; then
    echo "FAIL: $(basename "$program") loads $dll at start-up" >&2
    status=1
  fi
done
echo "$(basename "$program") loads at start-up: $(echo $imports)"
exit $status
