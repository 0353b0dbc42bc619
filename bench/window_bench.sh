#!/usr/bin/env bash
# Start-up of the window beside a plain Qt window with the same widgets and texts, and its CPU
# use when idle.
#   bench/window_bench.sh [RUNS] [BUILD_DIR]
# Starts printer-wifi-config and the plain window alternately, RUNS times each (10 by default),
# on a fresh Xvfb display, and prints for the time to the first painted frame and for the peak
# resident memory the medians of each and the min / median / max of the ratio of each run's pair
# (goals: a median ratio of at most 1.3 and 1.2).
# Then it lets the program idle for 10 s without a printer and prints the CPU time it used, in
# % of one core (goal: under 0.5 %). No simulator here: its emulation wakes libusb constantly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-"$root/build/window-bench"}

if [[ -z ${WINDOW_BENCH_DISPLAY:-} ]]; then
  cmake --preset default -B "$build" >/dev/null
  cmake --build "$build" --target printer-wifi-config plain_window frame_probe >/dev/null
  # A black root window: the probe sees the first frame as the first pixels that are not black.
  WINDOW_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -br" "$0" "$runs" "$build"
fi

probe=$build/bench/frame_probe
program=$build/src/app/printer-wifi-config
plain=$build/bench/plain_window
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}

value() { sed -n "s/^$1=//p"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

program_frames=() program_memory=() plain_frames=() plain_memory=() frame_ratios=() memory_ratios=()
for ((run = 1; run <= runs; ++run)); do
  out=$("$probe" -- "$program")
  program_frames+=("$(value first_frame_ms <<<"$out")")
  program_memory+=("$(value peak_rss_kb <<<"$out")")
  out=$("$probe" -- "$plain")
  plain_frames+=("$(value first_frame_ms <<<"$out")")
  plain_memory+=("$(value peak_rss_kb <<<"$out")")
  frame_ratios+=("$(awk -v a="${program_frames[-1]}" -v b="${plain_frames[-1]}" 'BEGIN { print a / b }')")
  memory_ratios+=("$(awk -v a="${program_memory[-1]}" -v b="${plain_memory[-1]}" 'BEGIN { print a / b }')")
done

spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f / %.2f / %.2f", v[1], m, v[NR] }'; }

pf=$(printf '%s\n' "${program_frames[@]}" | median)
bf=$(printf '%s\n' "${plain_frames[@]}" | median)
pm=$(printf '%s\n' "${program_memory[@]}" | median)
bm=$(printf '%s\n' "${plain_memory[@]}" | median)

echo "runs: $runs each, alternating; ratio per run as min / median / max"
printf 'first frame   program %7.1f ms   plain window %7.1f ms   ratio %s (goal: median <= 1.30)\n' \
  "$pf" "$bf" "$(printf '%s\n' "${frame_ratios[@]}" | spread)"
printf 'peak memory   program %7.0f kB   plain window %7.0f kB   ratio %s (goal: median <= 1.20)\n' \
  "$pm" "$bm" "$(printf '%s\n' "${memory_ratios[@]}" | spread)"

idle=$("$probe" --idle 10 -- "$program" | value idle_cpu_percent)
printf 'idle CPU      program %.3f %% of one core over 10 s, no printer (goal < 0.5 %%)\n' "$idle"
