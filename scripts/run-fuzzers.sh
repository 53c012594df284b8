#!/usr/bin/env bash
# Runs each fuzzer of a fuzz build for a bounded time, one after the other.
# Each starts from its seeds, the regression inputs and what earlier runs in
# this build found; a finding is written to BUILD/fuzz/findings/ and fails
# the run. Usage: run-fuzzers.sh BUILD SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz="$build/fuzz"
mkdir -p "$fuzz/findings"
for name in config drive train recording; do
    corpus="$fuzz/corpus/$name"
    mkdir -p "$corpus" "$fuzz/seeds/$name"
    inputs=("$corpus" "$fuzz/seeds/$name")
    [ -d "$root/tests/fuzz/$name" ] && inputs+=("$root/tests/fuzz/$name")
    echo "fuzzing the $name fuzzer for $seconds s"
    "$fuzz/${name}_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -max_len=8192 -dict="$fuzz/seeds/keys.dict" -print_final_stats=1 \
        -artifact_prefix="$fuzz/findings/$name-" \
        "${inputs[@]}" 2>"$fuzz/$name.log" || {
        tail -n 60 "$fuzz/$name.log"
        echo "the $name fuzzer found a fault: $fuzz/findings/" >&2
        exit 1
    }
    grep -E '^stat::number_of_executed_units|^Done' "$fuzz/$name.log" || true
done
