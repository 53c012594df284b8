#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark, repeated, reporting the
# median of the repetitions; then the ratio of byte-by-byte to chunked
# reading of the 4 KB file, and the size of the Windows DLL if it is built.
# Extra arguments go to the benchmark program, e.g.
#   scripts/bench.sh --benchmark_filter=Initialize
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
json=$(mktemp)
trap 'rm -f "$json"' EXIT
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
build/bench/bench/atsbench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json "$@" |
    grep -v -E '_(mean|stddev|cv) '
median() { jq -r --arg n "$1" '.benchmarks[] | select(.name == $n + "_median") | .real_time' "$json"; }
byte=$(median ReadConfig/4KB/chunk/1)
chunk=$(median ReadConfig/4KB/chunk/4096)
if [ -n "$byte" ] && [ -n "$chunk" ]; then
    echo "reading 4 KB byte by byte takes $(jq -n "$byte / $chunk | floor") times as long as in chunks"
fi
if [ -f build/win32/Varn_Zad1.dll ]; then
    echo "build/win32/Varn_Zad1.dll: $(stat -c %s build/win32/Varn_Zad1.dll) bytes"
fi
