#!/bin/sh
# mapped_sections.sh OBJDUMP PROGRAM.exe: every section the loader puts in memory starts at a
# page boundary in the file, so that Wine maps the image; otherwise it copies each section into
# memory of the process's own, all of it, at every start.
set -eu
objdump=$1
program=$2
# objdump -h: "Idx Name Size VMA LMA File-off Algn", then a line of flags.
unaligned=$("$objdump" -h "$program" | awk '
  $1 ~ /^[0-9]+$/ { name = $2; offset = $6; next }
  name != "" && /LOAD/ && offset !~ /000$/ { printf "%s %s at %s", sep, name, offset; sep = "," }
  { name = "" }')
if [ -n "$unaligned" ]; then
  echo "FAIL: $(basename "$program") has sections off a page boundary in its file:$unaligned" >&2
  exit 1
fi
echo "$(basename "$program"): every loaded section at a page boundary"
