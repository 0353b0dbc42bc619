#!/usr/bin/env bash
# Runs a Windows program under Wine on a private X server, in a new session of PREFIX, for what
# needs a display (windows, message boxes); its exit status is the script's.
#   under_x.sh WINE64 WINESERVER PREFIX PROGRAM [ARGUMENT...]
set -euo pipefail
WINE64=$1 WINESERVER=$2
export WINEPREFIX=$3
shift 3
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
# shellcheck source-path=SCRIPTDIR source=window_harness.sh
source "$(dirname "$0")/window_harness.sh"
work=$(mktemp -d)
trap 'end_window; rm -rf "$work"' EXIT
# Wine's desktop takes the display of the first program of a session. Room for a window at 150 %.
start_x -screen 0 1280x1024x24
WINEDEBUG=-all "$WINE64" "$@"
