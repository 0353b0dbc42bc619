#!/usr/bin/env bash
# A newcomer's first start of the window, on a private X server: COMMAND (scripts/run
# --simulator, which builds and starts it with a simulated printer) opens the window, the
# pointer clicks "Read Config", and the boxes, empty before, fill.
#   first_run_smoke.sh SCREENSHOT COMMAND...
# Leaves SCREENSHOT, the window after the read.
set -euo pipefail
shot=${1:?screenshot} && shift
(($# > 0)) || { echo "usage: first_run_smoke.sh SCREENSHOT COMMAND..." >&2 && exit 2; }

# shellcheck source-path=SCRIPTDIR source=x_server.sh
source "$(dirname "$0")/x_server.sh"

begin_window_test
start_x_server "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
# The build it starts with may take a while on a slow machine.
start_window 600 "$@"
wait_for 20 has_dark_text "$window" "$kReadConfigButton" "$work/now.png" ||
  fail "the Read Config button did not become enabled"
! has_dark_text "$window" "$kSsidText" "$work/now.png" || fail "the SSID box holds text before the read"

click_middle "$window" "$kReadConfigButton"
# The gateway is the last of the seven values the window reads.
wait_for 20 has_dark_text "$window" "$kGatewayText" "$shot" ||
  fail "the Gateway box stayed empty after Read Config"
echo "the window opened and Read Config filled it; picture in $shot"
