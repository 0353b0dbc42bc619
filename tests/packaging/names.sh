#!/usr/bin/env bash
# One name and one picture for the program: the menu's name (the desktop entry) and the software
# centre's (AppStream) are the title of the real window, read under Xvfb, without the version
# tag that the title ends in (names in menus carry no version); the AppStream screenshot is the
# README's picture.
#   names.sh PROGRAM DESKTOP_FILE METAINFO SOURCE_DIR
# Exits 77, reported as skipped, when Xvfb or xdotool is missing (after the other checks pass).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../smoke/x_server.sh
source "$(dirname "$0")/../smoke/x_server.sh"
program=${1:?program} desktop=${2:?desktop file} metainfo=${3:?metainfo} source_dir=${4:?source dir}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "${1:-names and screenshot: ok}"
  exit "${2:-0}"
}

name=$(sed -n 's/^Name=//p' "$desktop")
[[ -n $name ]] || fail "no Name in $desktop"
metainfo_name=$(sed -n 's|^  <name>\(.*\)</name>$|\1|p' "$metainfo")
[[ $metainfo_name == "$name" ]] || fail "AppStream name '$metainfo_name', menu name '$name'"

# The screenshot's address names a file of this tree, the one the README shows.
image=$(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
picture=${image#https://raw.githubusercontent.com/*/*/main/}
[[ $picture != "$image" && -f $source_dir/$picture ]] ||
  fail "the screenshot $image is no file of the tree"
grep -qF "]($picture)" "$source_dir/README.md" || fail "README does not show $picture"

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 ||
    finish "SKIPPED: the window's title needs $tool (scripts/bootstrap installs it)" 77
done

work=$(mktemp -d)
xvfb_pid="" program_pid=""
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  stop_processes "$program_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

start_x_server "$work" || {
  fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  finish
}

"$program" >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --class printer-wifi-config | head -n1) || true
if [[ -z $window ]]; then
  fail "no window of printer-wifi-config within 30 s: $(cat "$work/program.log")"
else
  title=$(xdotool getwindowname "$window")
  [[ $title == "$name "* && ${title#"$name "} =~ ^[A-Z]+-[0-9.]+$ ]] ||
    fail "the window is titled '$title', the menu says '$name'"
fi
finish
