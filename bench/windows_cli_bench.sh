#!/usr/bin/env bash
# Wall time and peak memory of "printer-wifi.exe read" and "printer-wifi.exe write" (a change
# every time) under Wine against one printer of printer-sim --wine, each beside
# raw_transfers_win32.exe sending the same requests with CreateFileA, WriteFile and ReadFile on
# the same device path, alternately in one run.
#   bench/windows_cli_bench.sh [ROUNDS] [WINDOWS_BUILD_DIR]
# ROUNDS rounds (default 15) in a prefix of the bench's own whose server stays up; prints
# min / median / max of each and of each round's ratio (goal: time <= 1.15, memory <= 1.3).
# printer-wifi.exe waits 10 ms after the last value's answer for anything the printer sends
# behind it, which raw does not; a third line times raw doing that same look as well.
# Peak memory is the program's maximum resident set as /usr/bin/time (Debian's time) reports it:
# a program started from Python would count Python's memory, copied by the fork, as its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-15}
windows=${2:-"$root/build/windows"}
cmake --build "$windows" --target printer-wifi raw_transfers_win32 host_printer_sim >/dev/null
wine64=$(sed -n 's/^PWC_WINE64:FILEPATH=//p' "$windows/CMakeCache.txt")
wineserver=$(sed -n 's/^PWC_WINESERVER:FILEPATH=//p' "$windows/CMakeCache.txt")
export WINEPREFIX=$windows/wine-bench-prefix WINEDEBUG=-all
[[ -d $WINEPREFIX ]] ||
  "$root/tests/windows/fresh_prefix.sh" "$WINEPREFIX" "$wine64" "$wineserver" >/dev/null 2>&1
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p &
work=$(mktemp -d)
trap '"$wineserver" -k; rm -rf "$work"' EXIT
sim=$windows/host/sim/printer-sim
tool=$windows/src/cli/printer-wifi.exe
raw=$windows/bench/raw_transfers_win32.exe

# The requests each command sends, from the printer's own wire log.
"$sim" --wine "$WINEPREFIX" --wire-log "$work/read.log" -- "$wine64" "$tool" read >/dev/null
"$sim" --wine "$WINEPREFIX" --wire-log "$work/write.log" -- "$wine64" "$tool" write \
  --ssid Bench-0 >/dev/null

"$sim" --wine "$WINEPREFIX" --reset-delay 200 -- python3 - "$wine64" "$tool" "$raw" "$work" \
  "$rounds" "$WINEPREFIX" <<'PYTHON'
import os, statistics, subprocess, sys, time
wine, tool, raw, work, rounds, prefix = sys.argv[1:7]
device = "\\\\?\\usb#vid_0483&pid_5740#sim1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
link = os.path.join(prefix, "dosdevices", device[4:])

def run(*arguments):
    """Wall time in ms and peak resident memory in MB of one program under Wine."""
    peak = os.path.join(work, "peak")
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", peak, wine, *arguments],
                          stdout=subprocess.DEVNULL, check=False)
    took = (time.monotonic() - start) * 1000
    if done.returncode != 0:
        sys.exit("%s failed" % " ".join(arguments))
    with open(peak, encoding="ascii") as kilobytes:
        return took, int(kilobytes.read().split()[-1]) / 1024

def back():
    """Until the restarted printer has left and is back at its path."""
    deadline = time.monotonic() + 1
    while os.path.lexists(link) and time.monotonic() < deadline:
        time.sleep(0.01)
    while not os.path.lexists(link):
        time.sleep(0.01)
    time.sleep(0.05)

READ_VALUES = "7"  # the requests of a read, after whose answers printer-wifi looks for more
logs = {"read": os.path.join(work, "read.log"), "write": os.path.join(work, "write.log")}

def one(name, which, r):
    """printer-wifi.exe (0), raw (1) or raw with the 10 ms look after the values read (2)."""
    if which == 0:
        arguments = ["read"] if name == "read" else ["write", "--ssid", "Bench-%d" % (r % 2 + 1)]
        return run(tool, *arguments)
    return run(raw, device, logs[name], *([READ_VALUES] if which == 2 else []))

rows = {name: [] for name in ("read", "write")}
for r in range(int(rounds)):
    order = (0, 1, 2) if r % 2 == 0 else (2, 1, 0)
    for name in rows:
        taken = {}
        for which in order:
            taken[which] = one(name, which, r)
            if name == "write":
                back()
        rows[name].append(taken)

def spread(values):
    return "%.2f / %.2f / %.2f" % (min(values), statistics.median(values), max(values))

print("%s rounds, min / median / max" % rounds)
for name, samples in rows.items():
    ours_ms = [s[0][0] for s in samples]
    raw_ms = [s[1][0] for s in samples]
    look_ms = [s[2][0] for s in samples]
    ours_mb = [s[0][1] for s in samples]
    raw_mb = [s[1][1] for s in samples]
    print("%-6s time: printer-wifi.exe %s ms, raw %s ms, ratio %s (goal <= 1.15)"
          % (name, spread(ours_ms), spread(raw_ms),
             spread([a / b for a, b in zip(ours_ms, raw_ms)])))
    print("%-6s peak memory: printer-wifi.exe %s MB, raw %s MB, ratio %s (goal <= 1.3)"
          % (name, spread(ours_mb), spread(raw_mb),
             spread([a / b for a, b in zip(ours_mb, raw_mb)])))
    print("%-6s time beside raw that also waits 10 ms for more after the values read: raw %s ms, "
          "ratio %s" % (name, spread(look_ms), spread([a / b for a, b in zip(ours_ms, look_ms)])))
PYTHON
