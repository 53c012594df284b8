#!/usr/bin/env bash
# The package as a train author gets it: unpacked, it holds what the README
# promises, the DLLs say their version, atshost.exe imports only system
# DLLs, and under Wine it checks the example configurations and runs the
# example routes with the native host's answers, causes too, and the
# further routes given, unpacked into a folder whose name is not ASCII, as
# it is for many train authors, and it checks and runs train folders of
# such names too.
# Usage: dist_test.sh ZIP NATIVE_ATSHOST VERSION [ROUTE...]
set -uo pipefail
zip="$1" native="$2" version="$3"
shift 3
routes=("$@")
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$zip" ] || { echo "missing $zip (make dist)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
package="$scratch/Varn_Zad1 配布"
unzip -q "$zip" -d "$package" || { echo "cannot unpack $zip"; exit 1; }
failed=0
fail() { echo "$*"; failed=1; }

for f in Varn_Zad1.dll atshost.exe x64/Varn_Zad1.dll x64/atshost.exe README.txt LICENSE.txt \
         docs/configuration.md docs/routes.md docs/cab.md docs/uPlot-LICENSE.txt \
         Varn_Zad1_openBVE.dll linux-x64/libVarn_Zad1.so train.xml; do
    [ -f "$package/$f" ] || fail "the package lacks $f"
done
# Each example: its route and a train folder ready for the simulator, the
# 32-bit DLL installed in it, each the same as the top one.
for train in emu diesel steam; do
    for f in $train.toml $train/train.dat $train/ats.cfg $train/Varn_Zad1.cfg $train/panel2.cfg \
             $train/sound.cfg $train/Varn_Zad1.dll; do
        [ -f "$package/examples/$f" ] || fail "the package lacks examples/$f"
    done
    cmp -s "$package/Varn_Zad1.dll" "$package/examples/$train/Varn_Zad1.dll" ||
        fail "examples/$train/Varn_Zad1.dll is not the package's 32-bit DLL"
done
# The package's docs name only what the package holds: no test files, no
# sections of the project's README; README.txt no option that atshost.exe
# refuses.
for doc in README.txt docs/configuration.md docs/routes.md docs/cab.md; do
    grep -n -e 'tests/' -e 'README\.md' -e "README's" "$package/$doc" &&
        fail "$doc points at files that are not in the package"
done
grep -q -- "--bridge" "$package/README.txt" && fail "README.txt offers --bridge, which atshost.exe refuses"
for f in $(grep -o '[A-Za-z0-9_-]*[\\/][A-Za-z0-9_./\\-]*\.[a-z]*' "$package/README.txt" | tr '\\' / | sort -u); do
    case "$f" in
    C:/*|*/path/*) ;;
    *) [ -e "$package/$f" ] || fail "README.txt names $f, which the package does not hold" ;;
    esac
done
# The openBVE adapter is a .NET assembly; the library it loads on Linux an
# x86-64 ELF object.
ikdasm "$package/Varn_Zad1_openBVE.dll" 2>/dev/null | grep -x ".assembly Varn_Zad1_openBVE" >/dev/null ||
    fail "Varn_Zad1_openBVE.dll is not a .NET assembly"
objdump -f "$package/linux-x64/libVarn_Zad1.so" | grep "file format elf64-x86-64" >/dev/null ||
    fail "linux-x64/libVarn_Zad1.so is not an x86-64 ELF object"
grep -q "train.xml" "$package/README.txt" || fail "README.txt does not say what train.xml does"
grep -q "Varn_Zad1 $version" "$package/README.txt" || fail "README.txt does not name version $version"
grep -q "ats.cfg" "$package/README.txt" || fail "README.txt does not say what ats.cfg holds"

# machine: what objdump calls the PE machine of each file.
for pair in "Varn_Zad1.dll i386" "atshost.exe i386" "x64/Varn_Zad1.dll x86-64" "x64/atshost.exe x86-64"; do
    set -- $pair
    objdump=$([ "$2" = i386 ] && echo i686-w64-mingw32-objdump || echo x86_64-w64-mingw32-objdump)
    $objdump -f "$package/$1" | grep -q "file format pei-$2" || fail "$1 is not a PE $2 file"
    for imported in $($objdump -p "$package/$1" | sed -n 's/^\s*DLL Name: //p'); do
        # Windows' own: atshost.exe's cab takes sockets from WS2_32 and
        # MSWSOCK and opens the browser through SHELL32.
        case " KERNEL32.dll msvcrt.dll VERSION.dll WS2_32.dll MSWSOCK.dll SHELL32.dll " in
        *" $imported "*) ;;
        *) fail "$1 imports a non-system DLL: $imported" ;;
        esac
    done
done
"$here/../dll_exports.sh" "$package/Varn_Zad1.dll" || failed=1
"$here/../dll_exports.sh" "$package/x64/Varn_Zad1.dll" x86-64 || failed=1
"$here/../dll_exports.sh" "$package/recorder/Varn_Zad1.dll" || failed=1
"$here/../dll_exports.sh" "$package/x64/recorder/Varn_Zad1.dll" x86-64 || failed=1
objdump -f "$package/linux-x64/recorder/libVarn_Zad1.so" | grep -q "file format elf64-x86-64" ||
    fail "linux-x64/recorder/libVarn_Zad1.so is not an x86-64 ELF object"
"$here/version_resource.py" "$package/Varn_Zad1.dll" "$version" || failed=1
"$here/version_resource.py" "$package/x64/Varn_Zad1.dll" "$version" || failed=1

"$here/version_resource.py" "$package/atshost.exe" "$version" atshost.exe || failed=1

# atshost.exe says its version and the version of the DLL beside it.
WINEDEBUG=-all "${ATS_WINE:-wine}" "$package/atshost.exe" --version | tr -d '\r' >"$scratch/version"
grep -qx "atshost $version" "$scratch/version" || fail "atshost.exe --version: $(cat "$scratch/version")"
grep -q "Varn_Zad1.dll: Varn_Zad1 $version, interface version 0x00020000" "$scratch/version" ||
    fail "atshost.exe --version does not name the DLL's version: $(cat "$scratch/version")"

"$here/../tool/folder_names.sh" "$here/../trainfolders/cab2d" "$here/../trainroutes/pull_away.toml" \
    "$package/Varn_Zad1.dll" "${ATS_WINE:-wine}" "$package/atshost.exe" || failed=1

# The 64-bit atshost.exe cannot load a train's 32-bit DLL: it says so and
# loads its own.
cp -r "$here/../trainfolders/cab2d" "$scratch/列車"
cp "$package/Varn_Zad1.dll" "$here/../trainroutes/pull_away.toml" "$scratch/列車/"
(cd "$scratch" && WINEDEBUG=-all "${ATS_WINE:-wine}" "$package/x64/atshost.exe" run --quiet \
    列車/pull_away.toml --train 列車) 2>&1 | tr -d '\r' >"$scratch/x64-run"
grep -q "^atshost: note: the train's 列車.Varn_Zad1.dll is a 32-bit DLL; this atshost.exe loads 64-bit ones; this run loads .*x64.Varn_Zad1.dll$" "$scratch/x64-run" ||
    fail "x64 atshost.exe run --train with a 32-bit DLL: $(head -3 "$scratch/x64-run")"

# A missing, foreign or other-machine DLL beside atshost.exe is one line
# that says which and what to do, and exit status 2.
alone="$scratch/alone"
mkdir -p "$alone"
cp "$package/atshost.exe" "$package/examples/emu/Varn_Zad1.cfg" "$alone/"
printf 'cfg = "Varn_Zad1.cfg"\n[train]\nbrake_notches = 7\npower_notches = 4\n[run]\nuntil_time = 1\n' \
    >"$alone/emu.toml"
for case in "missing|no Varn_Zad1.dll beside atshost.exe" \
            "text|Varn_Zad1.dll is not a Windows DLL" \
            "x64|Varn_Zad1.dll is a 64-bit DLL; this atshost.exe loads 32-bit DLLs (the 64-bit atshost.exe is in the package's x64 folder)"; do
    what="${case%%|*}" message="${case#*|}"
    rm -f "$alone/Varn_Zad1.dll"
    [ "$what" = text ] && echo "not a DLL" >"$alone/Varn_Zad1.dll"
    [ "$what" = x64 ] && cp "$package/x64/Varn_Zad1.dll" "$alone/"
    (cd "$alone" && WINEDEBUG=-all "${ATS_WINE:-wine}" ./atshost.exe run --quiet emu.toml) \
        >"$scratch/said" 2>&1
    status=$?
    said=$(tr -d '\r' <"$scratch/said")
    if ! grep -qF "$message" <<<"$said" || [ "$(grep -c . <<<"$said")" != 1 ]; then
        fail "DLL $what beside atshost.exe: wanted one line with \"$message\", got: $said"
    fi
    [ "$status" = 2 ] || fail "DLL $what beside atshost.exe: exit status $status, not 2"
    version=$(cd "$alone" && WINEDEBUG=-all "${ATS_WINE:-wine}" ./atshost.exe --version | tr -d '\r')
    grep -q "^plug-in library not loaded: .*${message%% (*}" <<<"$version" ||
        fail "DLL $what beside atshost.exe: --version says: $version"
done

"$here/same_answers.sh" "$native" "$package/atshost.exe" "$package/examples" "${routes[@]}" || failed=1
"$here/same_answers.sh" "$native" "$package/x64/atshost.exe" "$package/examples" "${routes[@]}" || failed=1
exit $failed
