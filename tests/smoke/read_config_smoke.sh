#!/usr/bin/env bash
# The real window on a real X server: printer-sim attaches a printer, the pointer clicks
# "Read Config", and the printer's wire log must show the seven gets.
#   read_config_smoke.sh PRINTER_SIM PROGRAM OUTPUT_DIR DESKTOP_FILE
# Leaves OUTPUT_DIR/window.png (the window after the read) and OUTPUT_DIR/wire.log.
# Exits 77, reported as skipped, when Xvfb, xdotool or ImageMagick is not installed.
set -euo pipefail
printer_sim=${1:?printer-sim} program=${2:?program} out=${3:?output dir} desktop=${4:?desktop file}

# shellcheck source-path=SCRIPTDIR source=x_server.sh
source "$(dirname "$0")/x_server.sh"
readonly kSkipped=77

missing=()
for tool in Xvfb xdotool xprop import convert; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if ((${#missing[@]} > 0)); then
  echo "SKIPPED: the real-window smoke test needs ${missing[*]} (scripts/bootstrap installs them)"
  exit $kSkipped
fi

mkdir -p "$out"
work=$(mktemp -d)
xvfb_pid="" sim_pid=""
cleanup() {
  stop_processes "$sim_pid" "$xvfb_pid"
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  [[ -s $work/program.log ]] && sed 's/^/  program: /' "$work/program.log" >&2
  exit 1
}

start_x_server "$work" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"

rm -f "$out/wire.log" "$out/window.png"
"$printer_sim" --wire-log "$out/wire.log" -- "$program" >"$work/program.log" 2>&1 &
sim_pid=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name "Printer Wifi Config Tool" |
  head -n1) || true
[[ -n $window ]] || fail "no window titled 'Printer Wifi Config Tool' within 30 s"

# On X11 the desktop matches the window to its entry by WM_CLASS.
wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\([^"]*\)".*/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[[ $wm_class == "$startup_class" ]] ||
  fail "WM_CLASS '$wm_class' differs from the desktop entry's StartupWMClass '$startup_class'"

wait_for 20 has_dark_text "$window" "$kReadConfigButton" "$work/now.png" ||
  fail "the Read Config button did not become enabled"
click_middle "$window" "$kReadConfigButton"

# The seven gets, in the order the window reads them, each answered.
readonly keys=(WIFI_CONFIG_MODE WIFI_CONFIG_SSID WIFI_CONFIG_ENCRYPT WIFI_CONFIG_PASSWORD
  WIFI_CONFIG_IPADDRESS WIFI_CONFIG_NETMASK WIFI_CONFIG_GATEWAY)
answers_arrived() { (($(grep -c '^[0-9a-fA-F]\{4\} < 20 ' "$out/wire.log" 2>/dev/null) >= 7)); }
wait_for 20 answers_arrived || true

# A request line is "PID > 1F 52 LL LL 20 TT KEY... 00": the key starts at the seventh byte.
gets=()
while read -r _ direction bytes; do
  [[ $direction == ">" ]] || continue
  read -ra hex <<<"$bytes"
  [[ ${hex[4]:-} == 20 ]] || continue
  key=""
  for byte in "${hex[@]:6}"; do
    [[ $byte == 00 ]] && break
    # shellcheck disable=SC2059  # the byte's hex escape is the format
    key+=$(printf "\\x$byte")
  done
  gets+=("$key")
done <"$out/wire.log"
[[ "${gets[*]}" == "${keys[*]}" ]] ||
  fail "the printer got '${gets[*]}', expected '${keys[*]}' (wire log: $out/wire.log)"

# Let the window paint the values it read before the picture is taken.
sleep 1
import -window "$window" "$out/window.png" || fail "no screenshot"
echo "seven gets arrived; window picture in $out/window.png"
