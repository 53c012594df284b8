#!/usr/bin/env bash
# File and folder names as train authors write them: a train folder copied
# under accented and Japanese names, with the route, trace, plot and report
# named after it, checks and runs exactly as its ASCII copy does (every
# output byte for byte once the name is put back), and each run loads the
# DLL that the folder's ats.cfg names or says in one line why not. Natively
# a name that is not UTF-8 at all is taken as the bytes given.
# Usage: folder_names.sh TRAIN_FOLDER ROUTE DLL ATSHOST [ARGS...]
# where ATSHOST ARGS... is the command: atshost, or wine atshost.exe.
set -uo pipefail
fixture="$1" route="$2" dll="$3"
shift 3
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "$*"; failed=1; }
case "$*" in
*.exe*) windows=1 ;;
*) windows=0 ;;
esac
names=(ascii "m27-Übung" "m28-電車" "列車 Übung")
[ $windows = 0 ] && names+=($'m29-\xc9t\xe9') # Latin-1: no UTF-8 name

# atshost NAME ARGS...: one command in the scratch folder, its output and
# exit status in $scratch/out/NAME.
mkdir "$scratch/out"
atshost() {
    local name="$1"
    shift
    (cd "$scratch" && "${host[@]}" "$@") 2>&1 | tr -d '\r' >"$scratch/out/$name"
    echo "exit status ${PIPESTATUS[0]}" >>"$scratch/out/$name"
}
host=("$@")

# train NAME [DLL]: the fixture copied under NAME, with DLL installed as
# ats.cfg names it.
train() {
    cp -r "$fixture" "$scratch/$1"
    [ -z "${2:-}" ] || cp "$2" "$scratch/$1/Varn_Zad1.dll"
}

for name in "${names[@]}"; do
    train "$name" "$dll"
    cp "$route" "$scratch/$name/$name.toml"
    atshost "check $name" check --train "$name"
    atshost "run $name" run "$name/$name.toml" --train "$name" --csv "$name/$name.csv" \
        --plot "$name/$name.svg" --report "$name/$name.html"
    # The same route with a train and a configuration of its own.
    { echo 'cfg = "Varn_Zad1.cfg"'; cat "$route"; printf '[train]\nbrake_notches = 7\npower_notches = 4\n'; } \
        >"$scratch/$name/$name 2.toml"
    atshost "check cfg $name" check --route "$name/$name 2.toml" "$name/Varn_Zad1.cfg"
    atshost "run cfg $name" run "$name/$name 2.toml"
    atshost "run --cfg $name" run "$name/$name 2.toml" --cfg "$name/Varn_Zad1.cfg"
    # A PNG plot goes through gnuplot, which the package does not carry.
    [ $windows = 1 ] || atshost "png $name" run --quiet "$name/$name.toml" --train "$name" --plot "$name/$name.png"
done

# What the ASCII copy gives is worth comparing with.
grep -q "^ascii.Varn_Zad1.cfg:8: error: panel element 8" "$scratch/out/check ascii" ||
    fail "check --train ascii lacks the fixture's findings: $(head -3 "$scratch/out/check ascii")"
grep -q "^ascii.Varn_Zad1.cfg:11: warning: vigilanceinterval=" "$scratch/out/check cfg ascii" ||
    fail "check ascii/Varn_Zad1.cfg: $(head -3 "$scratch/out/check cfg ascii")"
for what in run "run cfg" "run --cfg"; do
    grep -q "panel 10 reverserindex= .*0→1" "$scratch/out/$what ascii" ||
        fail "$what ascii did not read the configuration: $(head -5 "$scratch/out/$what ascii")"
done
for file in ascii.csv ascii.svg ascii.html $([ $windows = 1 ] || echo ascii.png); do
    [ -s "$scratch/ascii/$file" ] || fail "run --train ascii did not write $file"
done

# The name put back, as bytes whatever they are.
same() {
    local name="$1" what="$2" file="$3" ascii="$4"
    if [ ! -s "$file" ]; then
        fail "$what $name: nothing written"
    elif ! LC_ALL=C sed "s|$name|ascii|g" "$file" | cmp -s - "$ascii"; then
        fail "$what $name: differs from the ASCII copy's"
        LC_ALL=C sed "s|$name|ascii|g" "$file" | diff "$ascii" - | head -10 | cut -c1-300
    fi
}
for name in "${names[@]:1}"; do
    for what in check run "check cfg" "run cfg" "run --cfg"; do
        same "$name" "$what" "$scratch/out/$what $name" "$scratch/out/$what ascii"
    done
    # A page's data is JSON, all UTF-8: a name that is not keeps its
    # place, but shows as replacement characters.
    exts="csv svg html"
    [ $windows = 1 ] || exts+=" png"
    [[ "$name" == m29-* ]] && exts=${exts/ html/}
    for ext in $exts; do
        same "$name" "--$ext" "$scratch/$name/$name.$ext" "$scratch/ascii/ascii.$ext"
    done
done

# The header names the library loaded by its full path: on Windows the
# train's own DLL, natively the native library with a note why.
if [ $windows = 1 ]; then
    train_dll="Z:${scratch//\//\\}\\ascii\\Varn_Zad1.dll"
    grep -qF "backend, $train_dll, interface version" "$scratch/out/run ascii" ||
        fail "the run header does not name $train_dll: $(grep '^plug-in:' "$scratch/out/run ascii")"
else
    grep -q "^plug-in: native backend, /[^,]*Varn_Zad1.dll, interface version" "$scratch/out/run ascii" ||
        fail "the run header does not name the native library: $(grep '^plug-in:' "$scratch/out/run ascii")"
    grep -qx "atshost: note: the train's ascii/Varn_Zad1.dll is for Windows (--dll runs it under Wine); this run loads /.*" \
        "$scratch/out/run ascii" || fail "run --train does not say why the native library runs: $(head -3 "$scratch/out/run ascii")"
fi

# Natively --dll runs the DLL under Wine through the bridge, which gets
# the DLL's path in the run's temporary folder: of any name too.
if [ $windows = 0 ] && [[ ",${ATS_BACKENDS:-wine}," == *,wine,* ]]; then
    mkdir "$scratch/一時 Ü"
    for name in ascii "m28-電車"; do
        TMPDIR="$scratch/一時 Ü" atshost "bridge $name" run "$name/$name.toml" --train "$name" \
            --dll "$name/Varn_Zad1.dll"
    done
    grep -q "plug-in: wine backend, .*panel 10 reverserindex= .*0→1" <(tr '\n' ' ' <"$scratch/out/bridge ascii") ||
        fail "run --dll under Wine: $(head -5 "$scratch/out/bridge ascii")"
    same "m28-電車" "run --dll" "$scratch/out/bridge m28-電車" "$scratch/out/bridge ascii"
fi

# A train without the DLL, or with a file that is none, runs the host's
# own library and says so in one line.
train missing
cp "$route" "$scratch/missing.toml"
atshost "run missing" run --quiet missing.toml --train missing
grep -qx "atshost: note: the train's 'Varn_Zad1.dll' that ats.cfg names is not in the folder; this run loads .*Varn_Zad1.dll" \
    "$scratch/out/run missing" || fail "run --train without the DLL: $(head -3 "$scratch/out/run missing")"
train notadll
echo "not a DLL" >"$scratch/notadll/Varn_Zad1.dll"
atshost "run notadll" run --quiet missing.toml --train notadll
grep -qx "atshost: note: the train's notadll.Varn_Zad1.dll is not a Windows DLL; this run loads .*Varn_Zad1.dll" \
    "$scratch/out/run notadll" || fail "run --train with a file that is no DLL: $(head -3 "$scratch/out/run notadll")"
for name in missing notadll; do
    grep -q "^expectations met" "$scratch/out/run $name" || fail "run --train $name did not run: $(cat "$scratch/out/run $name")"
done

[ $failed = 0 ] && echo "${#names[@]} folder names: the same findings, timeline and outputs"
exit $failed
