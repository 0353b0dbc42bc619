#!/usr/bin/env bash
# First frame of the Windows window under Wine beside a plain Win32 window with the same controls
# and texts (plain_window_win32.cpp, with the program's manifest: Common Controls 6), alternately
# in one run, and beside them the plain window without a manifest (classic controls).
#   bench/windows_window_bench.sh [RUNS] [BUILD_DIR] [WINDOWS_BUILD_DIR]
# RUNS each (10 by default) on a fresh Xvfb with a prefix of its own (made once, in the build
# tree) whose server stays up, so that no program pays for starting Wine; prints the first
# frames' min / median / max and those of each run's ratio to the plain window (goal: a median of
# at most 1.10), and what Common Controls 6 cost the plain window under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build=${2:-"$root/build/default"}
windows=${3:-"$root/build/windows"}

if [[ -z ${WINDOWS_BENCH_DISPLAY:-} ]]; then
  cmake --build "$build" --target frame_probe >/dev/null
  cmake --build "$windows" --target printer-wifi-config plain_window_win32 \
    plain_window_win32_classic >/dev/null
  # A black root window: the probe sees the first frame as the first pixels that are not black.
  WINDOWS_BENCH_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -br" "$0" "$runs" \
    "$build" "$windows"
fi

wine64=$(sed -n 's/^PWC_WINE64:FILEPATH=//p' "$windows/CMakeCache.txt")
wineserver=$(sed -n 's/^PWC_WINESERVER:FILEPATH=//p' "$windows/CMakeCache.txt")
export WINEPREFIX=$windows/wine-bench-prefix WINEDEBUG=-all
[[ -d $WINEPREFIX ]] ||
  "$root/tests/windows/fresh_prefix.sh" "$WINEPREFIX" "$wine64" "$wineserver" >/dev/null 2>&1
# A new session whose server stays up; each program started once first, so that Wine's desktop
# and caches are up for both and the prefix's own start-up work is done.
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p &
trap '"$wineserver" -k' EXIT
program=$windows/src/win32/printer-wifi-config.exe
plain=$windows/bench/plain_window_win32.exe
classic=$windows/bench/plain_window_win32_classic.exe
for each in "$plain" "$classic" "$program"; do
  "$build/bench/frame_probe" -- "$wine64" "$each" >/dev/null
done

probe=$build/bench/frame_probe
value() { sed -n "s/^$1=//p"; }
spread() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f / %.2f / %.2f", v[1], m, v[NR] }'; }

program_frames=() plain_frames=() classic_frames=() ratios=() classic_ratios=()
for ((run = 1; run <= runs; ++run)); do
  program_frames+=("$("$probe" -- "$wine64" "$program" | value first_frame_ms)")
  plain_frames+=("$("$probe" -- "$wine64" "$plain" | value first_frame_ms)")
  classic_frames+=("$("$probe" -- "$wine64" "$classic" | value first_frame_ms)")
  ratios+=("$(awk -v a="${program_frames[-1]}" -v b="${plain_frames[-1]}" 'BEGIN { print a / b }')")
  classic_ratios+=("$(awk -v a="${plain_frames[-1]}" -v b="${classic_frames[-1]}" 'BEGIN { print a / b }')")
done

printf 'runs: %d each, alternating, under Wine; program first frame min / median / max %s ms\n' \
  "$runs" "$(printf '%s\n' "${program_frames[@]}" | spread)"
printf 'plain Win32 window first frame min / median / max %s ms\n' \
  "$(printf '%s\n' "${plain_frames[@]}" | spread)"
printf 'ratio per run min / median / max %s (goal: <= 1.10)\n' \
  "$(printf '%s\n' "${ratios[@]}" | spread)"
printf 'plain window without a manifest (classic controls) min / median / max %s ms\n' \
  "$(printf '%s\n' "${classic_frames[@]}" | spread)"
printf 'Common Controls 6 in the plain window, ratio per run min / median / max %s\n' \
  "$(printf '%s\n' "${classic_ratios[@]}" | spread)"
