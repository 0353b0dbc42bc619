#!/usr/bin/env bash
# The window's own command line, and a start where no display can be opened: each refusal is
# one line on standard error and an exit status of the program's own, and no window opens.
#   command_line.sh PROGRAM
set -euo pipefail
program=${1:?printer-wifi-config}
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# expect STATUS TEXT ENV... -- ARG...: runs the program in an environment of only ENV.
expect() {
  local status=$1 text=$2
  shift 2
  local environment=()
  while [[ $1 != -- ]]; do
    environment+=("$1")
    shift
  done
  shift
  local got=0
  # A window that opened would run until the time-out.
  timeout 20 env -i "${environment[@]}" "$program" "$@" >"$work/out" 2>"$work/err" || got=$?
  local what="${environment[*]} printer-wifi-config $*"
  local lines
  lines=$(wc -l <"$work/err")
  if [[ $got != "$status" || $lines != 1 || -s $work/out ]] || ! grep -qF -- "$text" "$work/err"; then
    echo "FAIL: $what: status $got (expected $status), $lines line(s) on standard error" \
      "(expected one with '$text'):" >&2
    sed 's/^/  /' "$work/err" "$work/out" >&2
    failures=$((failures + 1))
  else
    echo "ok: $what: $got, $(cat "$work/err")"
  fi
}

readonly kNoDisplay=1 kUsage=2
mkdir -m 700 "$work/runtime"
offscreen=(QT_QPA_PLATFORM=offscreen "XDG_RUNTIME_DIR=$work/runtime")
expect $kUsage "unknown option --bogus" "${offscreen[@]}" -- --bogus
expect $kUsage "unknown option --bogus" "${offscreen[@]}" -- --bogus --other
expect $kUsage "unexpected argument settings.txt" "${offscreen[@]}" -- settings.txt
# Qt's own options are taken as by every Qt program; what follows them is still checked.
expect $kUsage "unknown option -x" "XDG_RUNTIME_DIR=$work/runtime" -- -platform offscreen -x
expect $kNoDisplay "DISPLAY is not set" --
expect $kNoDisplay "DISPLAY is not set" QT_QPA_PLATFORM=xcb --
expect $kNoDisplay "display :32767" QT_QPA_PLATFORM=xcb DISPLAY=:32767 --

((failures == 0)) || exit 1
