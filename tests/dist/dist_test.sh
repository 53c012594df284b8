#!/usr/bin/env bash
# The package as a train author gets it: unpacked, it holds what the README
# promises, the DLLs say their version, atshost.exe imports only system
# DLLs, and under Wine it checks the example configurations and runs the
# example routes with the native host's answers, unpacked into a folder
# whose name is not ASCII, as it is for many train authors, and it checks
# and runs train folders of such names too.
# Usage: dist_test.sh ZIP NATIVE_ATSHOST VERSION
set -uo pipefail
zip="$1" native="$2" version="$3"
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$zip" ] || { echo "missing $zip (make dist)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
package="$scratch/Varn_Zad1 配布"
unzip -q "$zip" -d "$package" || { echo "cannot unpack $zip"; exit 1; }
failed=0
fail() { echo "$*"; failed=1; }

for f in Varn_Zad1.dll atshost.exe x64/Varn_Zad1.dll x64/atshost.exe README.txt LICENSE.txt \
         docs/configuration.md docs/uPlot-LICENSE.txt examples/emu.toml examples/emu.cfg examples/diesel.toml \
         examples/diesel.cfg examples/steam.toml examples/steam.cfg; do
    [ -f "$package/$f" ] || fail "the package lacks $f"
done
grep -q "Varn_Zad1 $version" "$package/README.txt" || fail "README.txt does not name version $version"
grep -q "ats.cfg" "$package/README.txt" || fail "README.txt does not say what ats.cfg holds"

# machine: what objdump calls the PE machine of each file.
for pair in "Varn_Zad1.dll i386" "atshost.exe i386" "x64/Varn_Zad1.dll x86-64" "x64/atshost.exe x86-64"; do
    set -- $pair
    objdump=$([ "$2" = i386 ] && echo i686-w64-mingw32-objdump || echo x86_64-w64-mingw32-objdump)
    $objdump -f "$package/$1" | grep -q "file format pei-$2" || fail "$1 is not a PE $2 file"
    for imported in $($objdump -p "$package/$1" | sed -n 's/^\s*DLL Name: //p'); do
        case " KERNEL32.dll msvcrt.dll VERSION.dll " in
        *" $imported "*) ;;
        *) fail "$1 imports a non-system DLL: $imported" ;;
        esac
    done
done
"$here/../dll_exports.sh" "$package/Varn_Zad1.dll" || failed=1
"$here/../dll_exports.sh" "$package/x64/Varn_Zad1.dll" x86-64 || failed=1
"$here/version_resource.py" "$package/Varn_Zad1.dll" "$version" || failed=1
"$here/version_resource.py" "$package/x64/Varn_Zad1.dll" "$version" || failed=1

"$here/version_resource.py" "$package/atshost.exe" "$version" atshost.exe || failed=1

# atshost.exe says its version and the version of the DLL beside it.
WINEDEBUG=-all "${ATS_WINE:-wine}" "$package/atshost.exe" --version | tr -d '\r' >"$scratch/version"
grep -qx "atshost $version" "$scratch/version" || fail "atshost.exe --version: $(cat "$scratch/version")"
grep -q "Varn_Zad1.dll: Varn_Zad1 $version, interface version 0x00020000" "$scratch/version" ||
    fail "atshost.exe --version does not name the DLL's version: $(cat "$scratch/version")"

"$here/same_answers.sh" "$native" "$package/atshost.exe" "$package/examples" || failed=1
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
exit $failed
