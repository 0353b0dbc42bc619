#!/bin/sh
# Wall time of "printer-wifi apply --all --verify" against 1 to 128 simulated printers with the
# simulator's restart (1500 ms), each run beside bench/raw_fleet, the raw fleet yardstick: one
# libusb context, one thread per printer, the same requests and the same restart in plain
# transfers. The restart is the same constant in both, so the part above it is what varies; the
# table shows that part against the yardstick's, and each whole time against that of one printer.
#   bench/apply_bench.sh [ROUNDS] [BUILD_DIR] [COUNTS]
# ROUNDS alternated pairs of each count (default 5); COUNTS default "1 4 8 16 32 64 128". The
# table shows min/median/max of the pairs.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
build=${2:-"$root/build/default"}
counts=${3:-"1 4 8 16 32 64 128"}
restart_ms=1500
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target printer-wifi printer-sim raw_fleet >/dev/null
sim="$build/sim/printer-sim"
tool="$build/src/cli/printer-wifi"
raw="$build/bench/raw_fleet"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each run starts from the simulator's own values, so the profile is a change every time.
printf '{"ssid": "Bench-Net", "ip": "dynamic"}\n' >"$work/profile.json"
# The requests of one printer's run, from the printer's own wire log.
"$sim" --wire-log "$work/apply.log" -- "$tool" apply "$work/profile.json" --all --verify >/dev/null

# One run of count printers: the milliseconds that COMMAND took, timed inside the simulator so
# that attaching the printers does not count.
run() {
  count=$1
  shift
  printers=
  i=0
  while [ "$i" -lt "$count" ]; do
    printers="$printers --printer $(printf '%x' $((0x5740 + i % 16)))"
    i=$((i + 1))
  done
  # shellcheck disable=SC2086
  "$sim" --reset-delay "$restart_ms" $printers -- sh -c '
    start=$(date +%s%N)
    "$@" >/dev/null || exit $?
    echo $(( ($(date +%s%N) - start) / 1000000 ))' sh "$@" 2>/dev/null
}

# min/median/max of column $1 of the lines on standard input
spread() {
  sort -n -k"$1" | awk -v c="$1" '
    { v[NR] = $c } END { printf "%s/%s/%s", v[1], v[int((NR + 1) / 2)], v[NR] }'
}

printf '%-8s %-18s %-18s %-16s %-16s %-16s %s\n' printers "ours ms" "raw ms" "ours above" \
  "raw above" "above ratio" "ours vs one"
single=
for count in $counts; do
  : >"$work/times"
  r=0
  while [ "$r" -lt "$rounds" ]; do
    ours=$(run "$count" "$tool" apply "$work/profile.json" --all --verify)
    yard=$(run "$count" "$raw" "$work/apply.log")
    echo "$ours $yard" >>"$work/times"
    r=$((r + 1))
  done
  [ -n "$single" ] || single=$(spread 1 <"$work/times" | cut -d/ -f2)
  awk -v s="$single" -v k="$restart_ms" '{
    printf "%d %d %d %d %.2f %.2f\n", $1, $2, $1 - k, $2 - k, ($1 - k) / ($2 - k), $1 / s
  }' "$work/times" >"$work/rows"
  printf '%-8s %-18s %-18s %-16s %-16s %-16s %s\n' "$count" "$(spread 1 <"$work/rows")" \
    "$(spread 2 <"$work/rows")" "$(spread 3 <"$work/rows")" "$(spread 4 <"$work/rows")" \
    "$(spread 5 <"$work/rows")" "$(spread 6 <"$work/rows")"
done
