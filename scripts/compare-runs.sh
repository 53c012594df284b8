#!/bin/sh
# compare-runs.sh OLD_ATSHOST NEW_ATSHOST [DLL ...]
#
# For a change to atshost that must not change what a run says: runs every
# example and test route with both builds on one plug-in and compares what
# they write, byte for byte — the timeline, the expectations and the exit
# status, --csv, --report and an SVG --plot — under either host profile and
# without causes; then the examples and test routes again through each DLL
# given (under Wine). Both builds load the native library beside the new
# one, so only atshost differs. Exit status 0 when everything is the same.
#
#   scripts/compare-runs.sh /tmp/old/build/native/atshost/atshost \
#       build/native/atshost/atshost build/win32/Varn_Zad1.dll
set -u
[ $# -ge 2 ] || { sed -n '2,15p' "$0"; exit 2; }
old=$1 new=$2
shift 2
repo=$(cd "$(dirname "$0")/.." && pwd)
library=$(cd "$(dirname "$new")/.." && pwd)/Varn_Zad1.dll
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run BIN OUT NAME ARGS...: one route's outputs into OUT/NAME.*
run() {
    bin=$1 out=$2 name=$3
    shift 3
    "$bin" run "$@" --csv "$out/$name.csv" --report "$out/$name.html" >"$out/$name.out" 2>"$out/$name.err"
    echo $? >"$out/$name.status"
    "$bin" run --quiet "$@" --plot "$out/$name.svg" >"$out/$name.quiet" 2>&1
    echo $? >>"$out/$name.status"
}

# all BIN OUT: every route, every way
all() {
    bin=$1 out=$2
    shift 2
    mkdir -p "$out"
    for route in "$repo"/examples/*.toml "$repo"/tests/routes/*.toml "$repo"/tests/routes/fails/*.toml; do
        name=$(basename "$(dirname "$route")").$(basename "$route" .toml)
        folder=${route%.toml}
        train=
        [ -f "$folder/train.dat" ] && train="--train $folder"
        # shellcheck disable=SC2086 # train is one option and its folder, or nothing
        {
            run "$bin" "$out" "$name" "$route" $train --library "$library"
            run "$bin" "$out" "$name.openbve" "$route" $train --library "$library" --host openbve
            run "$bin" "$out" "$name.nocauses" "$route" $train --library "$library" --no-causes \
                --gauge-interval 5
            for dll in "$@"; do
                run "$bin" "$out" "$name.$(basename "$(dirname "$dll")")" "$route" $train --dll "$dll" \
                    --library "$library"
            done
        }
    done
    for route in "$repo"/tests/trainroutes/*.toml; do
        for folder in "$repo"/examples/*/ "$repo"/tests/trainfolders/*/; do
            run "$bin" "$out" "train.$(basename "$route" .toml).$(basename "$folder")" "$route" \
                --train "$folder" --library "$library"
        done
    done
}

all "$old" "$work/old" "$@"
all "$new" "$work/new" "$@"
if diff -r "$work/old" "$work/new"; then
    echo "same: $(find "$work/new" -type f | wc -l) files;" \
        "$(grep -l '^2$' "$work/new"/*.status | wc -l) runs ended with status 2 in both" \
        "(the planted mistakes do; many more may mean a stale build)"
else
    exit 1
fi
