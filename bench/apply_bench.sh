#!/bin/sh
# Wall time of "printer-wifi apply --all --verify" against 1, 4, 8, 16, 32 and 64 simulated
# printers with the simulator's default restart (1500 ms), and each time against that of one
# printer. The printers are written and restarted side by side, so more printers should cost
# little more than one.
#   bench/apply_bench.sh [ROUNDS] [BUILD_DIR]
# ROUNDS runs of each count (default 5); the table shows their min/median/max.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
build=${2:-"$root/build/default"}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target printer-wifi printer-sim >/dev/null
sim="$build/sim/printer-sim"
tool="$build/src/cli/printer-wifi"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each run starts from the simulator's own values, so the profile is a change every time.
printf '{"ssid": "Bench-Net", "ip": "dynamic"}\n' >"$work/profile.json"

# One run: milliseconds that printer-wifi took, timed inside the simulator so that attaching
# the printers does not count.
run() {
  count=$1
  set --
  i=0
  while [ "$i" -lt "$count" ]; do
    set -- "$@" --printer "$(printf '%x' $((0x5740 + i % 16)))"
    i=$((i + 1))
  done
  "$sim" "$@" -- sh -c '
    start=$(date +%s%N)
    "$1" apply "$2" --all --verify >/dev/null || exit $?
    echo $(( ($(date +%s%N) - start) / 1000000 ))' sh "$tool" "$work/profile.json"
}

# min/median/max of the numbers on standard input
spread() {
  sort -n | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)], v[NR] }'
}

printf '%-9s %22s %20s\n' printers "min/median/max ms" "median vs one"
single=
for count in 1 4 8 16 32 64; do
  : >"$work/times"
  r=0
  while [ "$r" -lt "$rounds" ]; do
    run "$count" >>"$work/times"
    r=$((r + 1))
  done
  set -- $(spread <"$work/times")
  ms=$2
  [ -n "$single" ] || single=$ms
  printf '%-9s %22s %19sx\n' "$count" "$1/$2/$3" "$(awk -v a="$ms" -v b="$single" 'BEGIN { printf "%.2f", a / b }')"
done
