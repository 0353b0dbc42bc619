#!/bin/sh
# Wall time of "printer-wifi read" and of "printer-wifi write" (a change every time) against one
# simulated printer, each round beside bench/raw_transfers, a minimal C client sending the same
# requests in plain blocking libusb transfers, started the same way against the same printer.
#   bench/cli_bench.sh [ROUNDS] [BUILD_DIR]
# ROUNDS rounds (default 15); the table shows min/median/max of the rounds.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-15}
build=${2:-"$root/build/default"}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target printer-wifi printer-sim raw_transfers >/dev/null
sim="$build/sim/printer-sim"
tool="$build/src/cli/printer-wifi"
raw="$build/bench/raw_transfers"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The requests each command sends, from the printer's own wire log.
"$sim" --wire-log "$work/read.log" -- "$tool" read >/dev/null
"$sim" --wire-log "$work/write.log" -- "$tool" write --ssid Bench-0 >/dev/null

# Each round runs the four commands, timed from start to end, and waits out the restart that a
# write makes before the next command.
"$sim" --reset-delay 200 -- sh -c '
  tool=$1 raw=$2 work=$3 rounds=$4
  now() { date +%s%N; }
  back() {
    tries=0
    while "$tool" list >/dev/null 2>&1 && [ "$tries" -lt 100 ]; do tries=$((tries + 1)); done
    until "$tool" list >/dev/null 2>&1; do sleep 0.02; done
  }
  timed() {
    start=$(now)
    "$@" >/dev/null || exit 1
    echo $(( ($(now) - start) / 1000 ))
  }
  r=0
  while [ "$r" -lt "$rounds" ]; do
    read_ours=$(timed "$tool" read)
    read_raw=$(timed "$raw" "$work/read.log")
    write_ours=$(timed "$tool" write --ssid "Bench-$((r % 2 + 1))")
    back
    write_raw=$(timed "$raw" "$work/write.log")
    back
    read_look=$(timed "$raw" "$work/read.log" 7)
    write_look=$(timed "$raw" "$work/write.log" 7)
    back
    echo "$read_ours $read_raw $write_ours $write_raw $read_look $write_look"
    r=$((r + 1))
  done' sh "$tool" "$raw" "$work" "$rounds" >"$work/times"

# min/median/max of column $1 divided by column $2, and of each column, in ms.
spread() {
  awk -v a="$1" -v b="$2" '{ print $a / $b, $a / 1000, $b / 1000 }' "$work/times" >"$work/ratios"
  for column in 2 3 1; do
    sort -n -k"$column" "$work/ratios" | awk -v c="$column" '
      { v[NR] = $c } END { printf "%.2f/%.2f/%.2f  ", v[1], v[int((NR + 1) / 2)], v[NR] }'
  done
}
printf '%d rounds; min/median/max: ours (ms)  raw (ms)  ours / raw (goal <= 1.10)\n' "$rounds"
printf 'printer-wifi read   %s\n' "$(spread 1 2)"
printf 'printer-wifi write  %s\n' "$(spread 3 4)"
# printer-wifi waits 10 ms after the last value's answer for anything the printer sends behind
# it, which raw does not; the same floor with that look as well:
printf 'beside raw that also looks 10 ms for more after the values read:\n'
printf 'printer-wifi read   %s\n' "$(spread 1 5)"
printf 'printer-wifi write  %s\n' "$(spread 3 6)"
