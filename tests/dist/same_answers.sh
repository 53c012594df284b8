#!/usr/bin/env bash
# The Windows atshost.exe under Wine answers as the native atshost does:
# every example route's timeline and expectations on its train folder, the
# check of every example configuration and train folder, and the key list,
# byte for byte but for line ends and with the same exit status; the first
# route's run report byte for byte. Only the line that names the backend
# may differ. The routes run with the causes of the handles and the
# refusals, which on Windows the plug-in's code in atshost.exe tells beside
# the DLL, and natively the native library: they must name the same
# devices. Further route files (given after the examples' folder) run the
# same way from their own folder.
# Usage: same_answers.sh NATIVE_ATSHOST WINDOWS_ATSHOST_EXE EXAMPLES_DIR [ROUTE...]
set -uo pipefail
native="$1" windows="$2" examples="$3"
shift 3
more_routes=("$@")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine="${ATS_WINE:-wine}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# compare NAME ARGS...: one command on both, in the folder $dir (the
# examples' unless set). No output at all is a failure.
compare() {
    local name="$1" dir="${dir:-$examples}"
    shift
    (cd "$dir" && "$native" "$@") >"$scratch/native" 2>&1
    local native_status=$?
    (cd "$dir" && "$wine" "$windows" "$@") 2>&1 | tr -d '\r' >"$scratch/windows"
    local windows_status=${PIPESTATUS[0]}
    # Which library a run loads is the platform's: natively never the
    # train's DLL, on Windows that one where it can.
    sed -i "/^plug-in: [a-z0-9]* backend, /d; /^atshost: note: the train's /d" \
        "$scratch/native" "$scratch/windows"
    # A file a finding names is a path of the platform's: \ on Windows.
    sed -i ':a; s|^\([^: \\]*\)\\|\1/|; ta' "$scratch/windows"
    sed -i '/^checked [0-9]* files: /s|\\|/|g' "$scratch/windows"
    if [ "$native_status" != "$windows_status" ]; then
        echo "$name: exit status $windows_status on Windows, $native_status natively"
        failed=1
    fi
    if ! diff -u "$scratch/native" "$scratch/windows" >"$scratch/diff"; then
        echo "$name: the outputs differ"
        head -40 "$scratch/diff"
        failed=1
    elif [ ! -s "$scratch/native" ]; then
        echo "$name: no output at all"
        failed=1
    else
        echo "$name: same ($(wc -l <"$scratch/native") lines, exit status $native_status)"
    fi
}

# Each example route runs on its train folder, NAME.toml on NAME/.
routes=$(cd "$examples" && ls *.toml)
trains=$(cd "$examples" && for t in */train.dat; do dirname "$t"; done)
configs=$(cd "$examples" && ls */Varn_Zad1.cfg)
[ -n "$routes" ] && [ -n "$trains" ] && [ -n "$configs" ] || { echo "no examples in $examples"; exit 1; }
for route in $routes; do
    compare "run $route" run "$route" --train "${route%.toml}"
done
for route in "${more_routes[@]}"; do
    dir=$(dirname "$route") compare "run $(basename "$route")" run "$(basename "$route")"
done
# The run report is the same page, and the trace the same rows, causes
# too, byte for byte but for the trace's line ends. The report names the
# configuration's path, given here as the same text to both (found in the
# train folder, it would be spelt with the platform's separator).
first=$(echo "$routes" | head -1)
report=(run --quiet "$first" --train "${first%.toml}" --cfg "${first%.toml}/Varn_Zad1.cfg")
(cd "$examples" && "$native" "${report[@]}" --report "$scratch/native.html" \
    --csv "$scratch/native.csv") >/dev/null 2>&1
(cd "$examples" && "$wine" "$windows" "${report[@]}" --report "$scratch/windows.html" \
    --csv "$scratch/windows.csv") >/dev/null 2>&1
if [ -s "$scratch/native.html" ] && cmp -s "$scratch/native.html" "$scratch/windows.html"; then
    echo "run $first --report: same page"
else
    echo "run $first --report: the pages differ or are missing"
    failed=1
fi
if grep -q "driver's handle" "$scratch/native.csv" &&
   cmp -s "$scratch/native.csv" <(tr -d '\r' <"$scratch/windows.csv"); then
    echo "run $first --csv: same trace, causes named"
else
    echo "run $first --csv: the traces differ, are missing or name no cause"
    failed=1
fi
compare "check" check --werror $configs
for train in $trains; do
    compare "check --train $train" check --werror --train "$train"
done
compare "keys" keys
compare "keys --markdown" keys --markdown
exit $failed
