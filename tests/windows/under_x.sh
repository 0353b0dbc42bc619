#!/usr/bin/env bash
# Runs a Windows program under Wine on a private X server, in a new session of PREFIX, for what
# needs a display (windows, message boxes); its exit status is the script's.
#   under_x.sh WINE64 WINESERVER PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail
wine64=$1 wineserver=$2
export WINEPREFIX=$3
shift 3
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
# shellcheck source-path=SCRIPTDIR source=../smoke/x_server.sh
source "$(dirname "$0")/../smoke/x_server.sh"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  stop_processes "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
# Wine's desktop takes the display of the first program of a session.
"$wineserver" -k 2>/dev/null || true
start_x_server "$work" || { echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
WINEDEBUG=-all "$wine64" "$@"
