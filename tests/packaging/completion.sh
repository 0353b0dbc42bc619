#!/usr/bin/env bash
# The bash completions of printer-wifi and printer-sim, called as bash calls them on Tab (a
# command line, the cursor at its end), checked against the programs themselves: what --help
# lists is offered, what is offered the program takes, and device paths come from a simulated
# printer through printer-wifi list.
#   completion.sh COMPLETION_DIR PRINTER_WIFI PRINTER_SIM
set -euo pipefail
completions=$(realpath "${1:?completion dir}")
printer_wifi=$(realpath "${2:?printer-wifi}")
printer_sim=$(realpath "${3:?printer-sim}")
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
PATH=$(dirname "$printer_wifi"):$(dirname "$printer_sim"):$PATH
export PATH

# Prints the candidates for LINE, one a line, from a fresh bash that loaded the completion.
cat >"$work/complete" <<'HARNESS'
#!/usr/bin/env bash
# complete COMPLETION_FILE LINE
source "$1"
COMP_LINE=$2
COMP_POINT=${#COMP_LINE}
COMP_WORDBREAKS=$' \t\n"\'><=;|&(:'
read -ra COMP_WORDS <<<"$COMP_LINE"
[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
registration=$(complete -p "${COMP_WORDS[0]}")
function=${registration#*-F }
function=${function%% *}
"$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
HARNESS
chmod +x "$work/complete"
offered() { (cd "$work" && ./complete "$completions/${1%% *}" "$1" | sort -u); }
lines() { tr ' ' '\n' <<<"$*" | { grep -v '^$' || true; } | sort -u; }
# Asserts that the candidates for LINE are exactly WORDS.
expect() {
  local line=$1 want
  want=$(lines "$2")
  local got
  got=$(offered "$line")
  [[ $got == "$want" ]] || fail "'$line' offers '${got//$'\n'/ }', expected '${want//$'\n'/ }'"
}
options() { { grep -oP '(?<![\w-])--[a-z][a-z0-9-]*' || true; } | sort -u; }

# --- printer-wifi ---
help=$("$printer_wifi" --help)
commands=$(grep -oP '^  \K[a-z]+(?= |$)' <<<"$help")
expect "printer-wifi " "$commands help --help --version"
expect "printer-wifi wr" "write"
expect "printer-wifi help " "$commands"
expect "printer-wifi help ex" "export"
expect "printer-wifi help write " ""

for command in $commands; do
  got=$(offered "printer-wifi $command --")
  # The options in the command's usage lines in --help (the command's line and those under it).
  usage=$(awk -v c="$command" '$0 ~ "^  " c "( |$)" { on = 1; print; next }
    on && /^        [^ ]/ { print; next } { on = 0 }' <<<"$help" | options)
  missing=$(comm -23 <(cat <<<"$usage") <(cat <<<"$got"))
  [[ -z $missing ]] || fail "printer-wifi $command does not offer ${missing//$'\n'/ }"
  # What it offers, printer-wifi takes: --help after it comes through only then.
  for option in $got; do
    [[ $option == --help ]] && continue
    "$printer_wifi" "$command" "$option=x" --help >/dev/null 2>&1 ||
      "$printer_wifi" "$command" "$option" --help >/dev/null 2>&1 ||
      fail "printer-wifi $command refuses the offered $option"
  done
done

expect "printer-wifi write --mode " "sta ap"
encryptions=$("$printer_wifi" write --help | grep -- '--encryption NAME ' |
  grep -oE '\b[A-Z][A-Z0-9_]+\b' | grep -v NAME)
expect "printer-wifi write --encryption " "$encryptions"
expect "printer-wifi apply shop.json --encryption WPA2" "WPA2_PSK WPA2_ENTERPRISE"
touch "$work/shop.json" "$work/shop-password.txt"
expect "printer-wifi export sho" "shop.json shop-password.txt"
expect "printer-wifi write --from shop." "shop.json"
expect "printer-wifi write --ssid " ""

# Device paths from the attached printers. Bash replaces only what follows the last ':' of the
# word, so the candidates start there.
if "$printer_sim" --printer 5740 --printer 5741 -- \
  "$work/complete" "$completions/printer-wifi" "printer-wifi read --device " \
  >"$work/devices" 2>"$work/sim.err"; then
  paths=$("$printer_sim" --printer 5740 --printer 5741 -- "$printer_wifi" list | cut -d' ' -f1)
  [[ $(wc -l <<<"$paths") == 2 && $(sort "$work/devices") == "$(sort <<<"$paths")" ]] ||
    fail "--device offers '$(tr '\n' ' ' <"$work/devices")', printer-wifi list shows '${paths//$'\n'/ }'"
  "$printer_sim" --printer 5740 --printer 5741 -- \
    "$work/complete" "$completions/printer-wifi" "printer-wifi read --device usb:0483:5741" \
    >"$work/partial" 2>>"$work/sim.err"
  want=$(grep '^usb:0483:5741' <<<"$paths" | sed 's/^usb:0483://')
  [[ -n $want && $(cat "$work/partial") == "$want" ]] ||
    fail "--device usb:0483:5741 offers '$(tr '\n' ' ' <"$work/partial")', expected '$want'"
else
  fail "the completion under printer-sim failed: $(cat "$work/sim.err")"
fi

# --- printer-sim ---
help=$("$printer_sim" --help)
expect "printer-sim --" "$(options <<<"$help") --"
expect "printer-sim --printer 574" "$(printf '574%X ' {0..15})"
expect "printer-sim --printer 5740 --set ss" "ssid="
expect "printer-sim --after-reset ip" "ip="
expect "printer-sim --set ssid=" ""
# The fault kinds that --help lists under FAULT, with '=' where an argument follows.
kinds=$(grep -oP '^ {27}\K[a-z-]+=?' <<<"$help")
expect "printer-sim --fault " "$kinds"
expect "printer-sim --always-fault no" "no-answer"
touch "$work/wire.log"
expect "printer-sim --wire-log wire" "wire.log"
# After "--", the command: any program on the PATH.
got=$(offered "printer-sim --ssid Office -- printer-wifi")
for program in printer-wifi printer-wifi-config; do
  command -v "$program" >/dev/null || continue
  grep -qx "$program" <<<"$got" || fail "'printer-sim -- printer-wifi' does not offer $program"
done
grep -q '^--' <<<"$got" && fail "'printer-sim -- printer-wifi' offers printer-sim's options"

if ((failures > 0)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "completion of printer-wifi and printer-sim: ok"
