#!/usr/bin/env bash
# The real window on a real X server with a printer attached, read by a real AT-SPI client in a
# D-Bus session of its own.
#   accessibility_smoke.sh names    PRINTER_SIM PROGRAM CLIENT OUTPUT_DIR
#       names of the fields, the two "Visible" boxes, the pictures and the window
#   accessibility_smoke.sh contrast PRINTER_SIM PROGRAM CLIENT OUTPUT_DIR
#       the same window under the Adwaita-Dark style: every label's contrast on its background,
#       measured in OUTPUT_DIR/dark-theme.png
#   accessibility_smoke.sh queued   PRINTER_SIM PROGRAM CLIENT OUTPUT_DIR
#       "Save Config" pressed through AT-SPI while a read runs: the printer's wire log shows the
#       read and no save
#   accessibility_smoke.sh presence PRINTER_SIM PROGRAM CLIENT OUTPUT_DIR PRINTER_WIFI
#       the window and printer-wifi under one simulator, both following the printer as it
#       restarts
# Exits 77, reported as skipped, when a tool it needs is not installed.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=x_server.sh
source "$(dirname "$0")/x_server.sh"
mode=${1:?names, contrast, queued or presence} printer_sim=${2:?printer-sim} program=${3:?program}
client=${4:?AT-SPI client} out=${5:?output dir}
[[ $mode != presence ]] || printer_wifi=${6:?printer-wifi}

readonly kSkipped=77
skip() {
  echo "SKIPPED: $* (scripts/bootstrap installs it)"
  exit $kSkipped
}

missing=()
tools=(Xvfb dbus-run-session)
[[ $mode == contrast ]] && tools+=(import convert)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
((${#missing[@]} == 0)) || skip "the accessibility test needs ${missing[*]}"
# The Debian interpreter, where python3-pyatspi is, may stand after another python3 on PATH.
python=""
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then
    python=$candidate
    break
  fi
done
[[ -n $python ]] || skip "no python3 with python3-pyatspi"
[[ -x /usr/libexec/at-spi-bus-launcher ]] || skip "at-spi2-core is missing"

mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  stop_processes "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT

# -noreset: the AT-SPI bus launcher connects and leaves early on, and a server that resets as
# its last client leaves would refuse the program at that moment.
start_x_server "$work" -noreset || {
  echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
  exit 1
}
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
unset DBUS_SESSION_BUS_ADDRESS QT_STYLE_OVERRIDE

client_args=(names)
if [[ $mode == contrast ]]; then
  export QT_STYLE_OVERRIDE=Adwaita-Dark
  rm -f "$out/dark-theme.png"
  client_args=(contrast "$out/dark-theme.png")
fi

command=("$printer_sim" -- "$program")
if [[ $mode == queued ]]; then
  client_args=(queued "$work/wire.log")
  command=("$printer_sim" --wire-log "$work/wire.log" -- "$program")
fi
if [[ $mode == presence ]]; then
  client_args=(presence "$work")
  # The window, then printer-wifi restarting the printer, then a listing while it is away: each
  # program starts after the one before it watches the bus.
  command=("$printer_sim" --reset-delay 3000 -- sh -c '
    "$1" & window=$!
    until [ -e "$2/write" ]; do sleep 0.05; done
    { "$3" write --force --ssid Shop-Net --verify >"$2/write.out" 2>&1; echo $? >"$2/write.status"; } &
    until [ -e "$2/list" ]; do sleep 0.05; done
    "$3" list >"$2/list.out" 2>&1
    echo $? >"$2/list.status"
    touch "$2/listed"
    wait $window' sh "$program" "$work" "$printer_wifi")
fi

status=0
dbus-run-session -- "$python" "$client" "${client_args[@]}" \
  "${command[@]}" >"$work/client.log" 2>"$work/program.log" || status=$?
cat "$work/client.log"
if grep -q "invalid style override" "$work/program.log"; then
  skip "Qt has no Adwaita-Dark style: adwaita-qt6 is missing"
fi
if ((status != 0)); then
  grep -v 'Failed to set fd limit' "$work/program.log" | sed 's/^/  program: /' >&2
fi
exit $status
