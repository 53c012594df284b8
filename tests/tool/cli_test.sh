#!/usr/bin/env bash
# The command line's exit statuses and messages: 0 when every expectation
# is met, 1 when one failed, 2 for any usage, file or route error, with
# output paths found wrong before the run starts.
# Usage: cli_test.sh ATSHOST EXAMPLES_DIR WIN32_DLL VERSION
set -uo pipefail
atshost="$1" examples="$2" dll="$3" version="$4"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
# The example EMU on its own train folder.
route=("$examples/emu.toml" --train "$examples/emu")
sed 's/^value = 0$/value = 12345/' "$examples/../tests/routes/spine.toml" >"$scratch/failing.toml"
cp "$examples/../tests/routes/spine.cfg" "$scratch/"
mkdir "$scratch/folder.svg"

# case STATUS STDOUT_PATTERN STDERR_PATTERN ARGS...: an empty pattern must
# match an empty stream.
case_() {
    local status="$1" out="$2" err="$3"
    shift 3
    "$atshost" "$@" >"$scratch/out" 2>"$scratch/err"
    local got=$?
    local what="atshost $*"
    if [ "$got" != "$status" ]; then
        echo "$what: exit status $got, expected $status"; cat "$scratch/err"; failed=1
    fi
    for stream in out err; do
        local pattern=$([ $stream = out ] && echo "$out" || echo "$err")
        if [ -z "$pattern" ]; then
            [ -s "$scratch/$stream" ] && { echo "$what: unexpected std$stream:"; head -5 "$scratch/$stream"; failed=1; }
        elif ! grep -qE -- "$pattern" "$scratch/$stream"; then
            echo "$what: std$stream lacks /$pattern/:"; head -5 "$scratch/$stream"; failed=1
        fi
    done
}

# The example folders hold no DLL: the native library runs, and one line
# says so.
no_dll="^atshost: note: the train's 'Varn_Zad1.dll' that ats.cfg names is not in the folder; this run loads .*Varn_Zad1.dll\$"
case_ 0 "expectations met: ([0-9]+) of \1" "$no_dll" run --quiet "${route[@]}"
case_ 1 "FAILED" "" run --quiet "$scratch/failing.toml"
case_ 0 "Exit status: 0 .* 1 .* 2 on a usage" "" --help
case_ 0 "^atshost $version\$" "" --version
case_ 0 "interface version 0x00020000" "" --version
case_ 2 "" "subcommand"
case_ 2 "" "." frobnicate
case_ 2 "" "." run "$scratch/no-such-route.toml"
case_ 2 "" "." run "${route[@]}" --no-such-option
case_ 2 "" "gauge-interval" run "${route[@]}" --gauge-interval 0
case_ 2 "" "gauge-interval" run "${route[@]}" --gauge-interval -5
case_ 2 "" "plot-x" run "${route[@]}" --plot-x speed
# Found before the run: nothing of the run is printed.
case_ 2 "" "^atshost: --csv $scratch/none/trace.csv: no folder" run "${route[@]}" --csv "$scratch/none/trace.csv"
case_ 2 "" "^atshost: --plot $scratch/run.gif: .*\.svg" run "${route[@]}" --plot "$scratch/run.gif"
case_ 2 "" "^atshost: --plot $scratch/folder.svg: is a folder" run "${route[@]}" --plot "$scratch/folder.svg"
[ -e "$scratch/run.gif" ] && { echo "a rejected plot path was left behind"; failed=1; }
case_ 0 "expectations met" "$no_dll" run --quiet "${route[@]}" --plot "$scratch/run.svg" --plot-x time
head -c 5 "$scratch/run.svg" | grep -q "<svg" || { echo "--plot run.svg did not write SVG"; failed=1; }
grep -q ">time (s)<" "$scratch/run.svg" || { echo "--plot-x time did not put time on the x axis"; failed=1; }

# A DLL under another name would not find its configuration in the
# simulator; the run still uses it.
cp "$dll" "$scratch/Renamed.dll"
case_ 0 "expectations met" "warning: Renamed.dll is not named Varn_Zad1.dll.*own file name" \
    run --quiet "${route[@]}" --dll "$scratch/Renamed.dll"
cp "$dll" "$scratch/VARN_ZAD1.DLL"
case_ 0 "expectations met" "" run --quiet "${route[@]}" --dll "$scratch/VARN_ZAD1.DLL"

# Every mistake of a route in one reading, each at its line, for run and
# check alike; nothing is run.
planted="$examples/../tests/routes/fails/planted_mistakes.toml"
for command in "run" "check --route"; do
    case_ 2 "" "planted_mistakes.toml:7: unknown field 'power_notchs'" $command "$planted" \
        $([ "$command" = run ] || echo "$examples/../tests/routes/timeline_filters.cfg")
    lines=$(grep -oE "^[^ ]*planted_mistakes.toml:[0-9]+:" "$scratch/err" | sed 's/.*toml://' | tr '\n' ' ')
    [ "$lines" = "7: 11: 16: 20: 24: 27: 33: 35: 40: 42: " ] ||
        { echo "atshost $command: mistakes at lines '$lines', planted at 7 11 16 20 24 27 33 35 40 42"; failed=1; }
done

# The timeline's filters change what it prints, and nothing else.
rain="$examples/../tests/routes/timeline_filters.toml"
case_ 0 "expectations met: 1 of 1" "" run "$rain" --csv "$scratch/all.csv"
cp "$scratch/out" "$scratch/all.out"
case_ 0 "awsindicator= 0→1" "" run "$rain" --only aws --only handles --hide awswarningsound --csv "$scratch/some.csv"
cmp -s "$scratch/all.csv" "$scratch/some.csv" || { echo "--only changed the trace"; failed=1; }
grep -qE "dropstartindex|wiperindex|awswarningsound|driver:|start:" "$scratch/out" &&
    { echo "--only aws --only handles --hide awswarningsound printed what it leaves out:"; cat "$scratch/out"; failed=1; }
[ "$(grep -c ' s .* m .* km/h' "$scratch/out")" -lt "$(grep -c ' s .* m .* km/h' "$scratch/all.out")" ] ||
    { echo "--only printed as many timeline lines as no filter"; failed=1; }
diff <(grep "ok at\|FAILED\|expectations met" "$scratch/all.out") <(grep "ok at\|FAILED\|expectations met" "$scratch/out") >/dev/null ||
    { echo "--only changed the expectations"; failed=1; }
case_ 2 "" "^atshost: --only 'vigilence' is no kind, device or element setting \(did you mean 'vigilance'\?\)" \
    run "$rain" --only aws,vigilence
case_ 2 "" "^atshost: --hide 'awsdelay': awsdelay= names no panel or sound element" run "$rain" --hide awsdelay
case_ 0 "--only NAMES .* the timeline shows only these" "" run --help
case_ 0 "--hide NAMES .* the timeline leaves these out" "" run --help
# A recording: summarised, replayed with no difference, refused where it
# is cut off or is no recording at all.
recording="$examples/../tests/fuzz/recording/short-drive.atsrec"
case_ 0 "^60 calls, 40 frames over" "" replay --info "$recording"
case_ 0 "short-drive.atsrec: 40 frames replayed: no difference" "" replay "$recording"
# Its timeline, trace and report as a run gives them.
case_ 0 "1.30 s +9.0 m +10.0 km/h  driver: key S down  driver: key S up  panel 3 awsindicator= 0→1  sound 4 awswarningsound= stop" \
    "" replay "$recording" --csv "$scratch/replay.csv" --report "$scratch/replay.html"
head -1 "$scratch/replay.csv" | grep -q "^run_time_s,run_distance_m,segment,time_s" ||
    { echo "replay --csv: no trace header"; failed=1; }
[ "$(wc -l <"$scratch/replay.csv")" = 41 ] || { echo "replay --csv: not a row a frame"; failed=1; }
grep -q "awswarningsound" "$scratch/replay.html" || { echo "replay --report: no report"; failed=1; }
case_ 0 "^tests.*no difference|no difference" "" replay --quiet "$recording"
case_ 0 "short-drive.atsrec: 40 frames replayed: no difference" "" replay "$recording" --dll "$dll"
# The DLL against a library that is no plug-in: the first frame differs
# from the recording and between the two.
case_ 2 "^frame 0 at 1.000 s, 0.0 m: " "^atshost: the DLL and the plug-in's code in step differ: frame 1 at 1.000 s" \
    replay "$recording" --dll "$dll" --library "$(dirname "$atshost")/../recorder/Varn_Zad1.dll"
head -c 3000 "$recording" >"$scratch/cut.atsrec"
case_ 2 "20 frames replayed" "^atshost: .*cut.atsrec: byte 2999: the recording ends inside" replay "$scratch/cut.atsrec"
case_ 2 "" "^atshost: .*emu.toml: byte 0: not a recording" replay "$examples/emu.toml"

exit $failed
