#!/usr/bin/env bash
# Start-up of the window beside a bare Qt window of the same size, and its CPU use when idle.
#   bench/window_bench.sh [RUNS] [BUILD_DIR]
# Starts printer-wifi-config and the bare window alternately, RUNS times each (10 by default),
# on a fresh Xvfb display, and prints the medians of the time to the first painted frame and of
# the peak resident memory, with their ratios (goals: at most 1.3 × and 1.2 × the bare window).
# Then it lets the program idle for 10 s without a printer and prints the CPU time it used, in
# % of one core (goal: under 0.5 %). No simulator here: its emulation wakes libusb constantly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-"$root/build/window-bench"}

if [[ -z ${WINDOW_BENCH_DISPLAY:-} ]]; then
  cmake --preset default -B "$build" >/dev/null
  cmake --build "$build" --target printer-wifi-config bare_window frame_probe >/dev/null
  # A black root window: the probe sees the first frame as the first pixels that are not black.
  WINDOW_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -br" "$0" "$runs" "$build"
fi

probe=$build/bench/frame_probe
program=$build/src/app/printer-wifi-config
bare=$build/bench/bare_window
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

value() { sed -n "s/^$1=//p"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

program_frames=() program_memory=() bare_frames=() bare_memory=()
for ((run = 1; run <= runs; ++run)); do
  out=$("$probe" -- "$program")
  program_frames+=("$(value first_frame_ms <<<"$out")")
  program_memory+=("$(value peak_rss_kb <<<"$out")")
  out=$("$probe" -- "$bare")
  bare_frames+=("$(value first_frame_ms <<<"$out")")
  bare_memory+=("$(value peak_rss_kb <<<"$out")")
done

pf=$(printf '%s\n' "${program_frames[@]}" | median)
bf=$(printf '%s\n' "${bare_frames[@]}" | median)
pm=$(printf '%s\n' "${program_memory[@]}" | median)
bm=$(printf '%s\n' "${bare_memory[@]}" | median)

echo "runs: $runs each, alternating"
printf 'first frame   program %7.1f ms   bare window %7.1f ms   ratio %.2f (goal <= 1.30)\n' \
  "$pf" "$bf" "$(awk -v a="$pf" -v b="$bf" 'BEGIN { print a / b }')"
printf 'peak memory   program %7.0f kB   bare window %7.0f kB   ratio %.2f (goal <= 1.20)\n' \
  "$pm" "$bm" "$(awk -v a="$pm" -v b="$bm" 'BEGIN { print a / b }')"

idle=$("$probe" --idle 10 -- "$program" | value idle_cpu_percent)
printf 'idle CPU      program %.3f %% of one core over 10 s, no printer (goal < 0.5 %%)\n' "$idle"
