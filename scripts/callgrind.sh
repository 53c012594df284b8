#!/usr/bin/env bash
# Instructions per frame and per Initialize, counted by callgrind over the
# fixed drive: repeatable to the instruction, unlike times on a busy
# machine. Builds the bench preset first.
#   scripts/callgrind.sh            every train
#   scripts/callgrind.sh steam      one train (emu, diesel, steam, 4k, default)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
drive=build/bench/bench/atsdrive
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Instructions inside the named function over one drive; prints
# "<instructions> <Elapse calls>".
count() {
    local function=$1 train=$2 frames=$3 pauses=$4 inits=${5:-0} file="$out/cg.$RANDOM"
    local calls
    calls=$(valgrind --tool=callgrind --toggle-collect="$function" --callgrind-out-file="$file" \
                "$drive" "$train" "$frames" "$pauses" "$inits" 2>/dev/null |
            sed -n 's/^Elapse calls \([0-9]*\).*/\1/p')
    echo "$(callgrind_annotate "$file" | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,) $calls"
}

trains=("${@:-default emu diesel steam 4k}")
printf '%-8s %14s %22s %18s\n' train "Ir per frame" "Ir per pause frame" "Ir per Initialize"
for train in ${trains[*]}; do
    # Two runs from stop to stop: every event, stop and beacon of the drive.
    read -r ir calls < <(count Elapse "$train" 12000 0)
    # Frames 10 s apart after the first 1000 frames (wipers running): the
    # difference to the same drive without them is the pause frames' cost.
    read -r base _ < <(count Elapse "$train" 1000 0)
    read -r paused _ < <(count Elapse "$train" 1000 100)
    # Ten initialisations by the host beyond the drive's start, which
    # initialises also inside SetVehicleSpec (where it may be inlined).
    read -r start _ < <(count Initialize "$train" 0 0)
    read -r inits _ < <(count Initialize "$train" 0 0 10)
    printf '%-8s %14d %22d %18d\n' "$train" $((ir / calls)) $(((paused - base) / 100)) $(((inits - start) / 10))
done
