#!/bin/sh
# Wall time of one Read Config and one Save Config through the window against the simulated
# printer, beside the floor set by a minimal C client; Read Config as its 300 ms pause plus the rest.
#   bench/workflow_bench.sh [ROUNDS] [BUILD_DIR]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-15}
build=${2:-"$root/build/workflow-bench"}
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target workflow_bench raw_transfers >/dev/null
QT_QPA_PLATFORM=offscreen umockdev-wrapper "$build/bench/workflow_bench" "$rounds"
