#!/usr/bin/env bash
# The package as a train author gets it: unpacked, it holds what the README
# promises, the DLLs say their version, atshost.exe imports only system
# DLLs, and under Wine it checks the example configurations and runs the
# example routes with the native host's answers.
# Usage: dist_test.sh ZIP NATIVE_ATSHOST VERSION
set -uo pipefail
zip="$1" native="$2" version="$3"
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$zip" ] || { echo "missing $zip (make dist)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q "$zip" -d "$scratch" || { echo "cannot unpack $zip"; exit 1; }
failed=0
fail() { echo "$*"; failed=1; }

for f in Varn_Zad1.dll atshost.exe x64/Varn_Zad1.dll x64/atshost.exe README.txt LICENSE.txt \
         docs/configuration.md docs/uPlot-LICENSE.txt examples/emu.toml examples/emu.cfg examples/diesel.toml \
         examples/diesel.cfg examples/steam.toml examples/steam.cfg \
         Varn_Zad1_openBVE.dll linux-x64/libVarn_Zad1.so train.xml; do
    [ -f "$scratch/$f" ] || fail "the package lacks $f"
done
# The openBVE adapter is a .NET assembly; the library it loads on Linux an
# x86-64 ELF object.
ikdasm "$scratch/Varn_Zad1_openBVE.dll" 2>/dev/null | grep -x ".assembly Varn_Zad1_openBVE" >/dev/null ||
    fail "Varn_Zad1_openBVE.dll is not a .NET assembly"
objdump -f "$scratch/linux-x64/libVarn_Zad1.so" | grep "file format elf64-x86-64" >/dev/null ||
    fail "linux-x64/libVarn_Zad1.so is not an x86-64 ELF object"
grep -q "train.xml" "$scratch/README.txt" || fail "README.txt does not say what train.xml does"
grep -q "Varn_Zad1 $version" "$scratch/README.txt" || fail "README.txt does not name version $version"
grep -q "ats.cfg" "$scratch/README.txt" || fail "README.txt does not say what ats.cfg holds"

# machine: what objdump calls the PE machine of each file.
for pair in "Varn_Zad1.dll i386" "atshost.exe i386" "x64/Varn_Zad1.dll x86-64" "x64/atshost.exe x86-64"; do
    set -- $pair
    objdump=$([ "$2" = i386 ] && echo i686-w64-mingw32-objdump || echo x86_64-w64-mingw32-objdump)
    $objdump -f "$scratch/$1" | grep -q "file format pei-$2" || fail "$1 is not a PE $2 file"
    for imported in $($objdump -p "$scratch/$1" | sed -n 's/^\s*DLL Name: //p'); do
        case " KERNEL32.dll msvcrt.dll VERSION.dll " in
        *" $imported "*) ;;
        *) fail "$1 imports a non-system DLL: $imported" ;;
        esac
    done
done
"$here/../dll_exports.sh" "$scratch/Varn_Zad1.dll" || failed=1
"$here/../dll_exports.sh" "$scratch/x64/Varn_Zad1.dll" x86-64 || failed=1
"$here/version_resource.py" "$scratch/Varn_Zad1.dll" "$version" || failed=1
"$here/version_resource.py" "$scratch/x64/Varn_Zad1.dll" "$version" || failed=1

"$here/version_resource.py" "$scratch/atshost.exe" "$version" atshost.exe || failed=1

# atshost.exe says its version and the version of the DLL beside it.
WINEDEBUG=-all "${ATS_WINE:-wine}" "$scratch/atshost.exe" --version | tr -d '\r' >"$scratch/version"
grep -qx "atshost $version" "$scratch/version" || fail "atshost.exe --version: $(cat "$scratch/version")"
grep -q "Varn_Zad1.dll: Varn_Zad1 $version, interface version 0x00020000" "$scratch/version" ||
    fail "atshost.exe --version does not name the DLL's version: $(cat "$scratch/version")"

"$here/same_answers.sh" "$native" "$scratch/atshost.exe" "$scratch/examples" || failed=1
exit $failed
