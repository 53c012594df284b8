#!/usr/bin/env bash
# The Windows DLL as a host sees it: a PE file of the given machine (i386 by
# default, x86-64 for the 64-bit build) that exports exactly the sixteen
# plain entry point names and imports only system DLLs.
set -euo pipefail
dll="$1"
machine="${2:-i386}"
case "$machine" in
i386) objdump=i686-w64-mingw32-objdump ;;
x86-64) objdump=x86_64-w64-mingw32-objdump ;;
*) echo "unknown machine $machine"; exit 1 ;;
esac
[ -f "$dll" ] || { echo "missing $dll (build the Windows preset)"; exit 1; }

$objdump -f "$dll" | grep -q "file format pei-$machine" || { echo "not a PE $machine file"; exit 1; }

expected="Dispose DoorClose DoorOpen Elapse GetPluginVersion HornBlow Initialize KeyDown KeyUp Load SetBeaconData SetBrake SetPower SetReverser SetSignal SetVehicleSpec"
exports=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
          sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$exports" != "$expected" ]; then
    echo "exports: $exports"
    echo "expected: $expected"
    exit 1
fi

system_dlls="KERNEL32.dll msvcrt.dll"
for imported in $($objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p'); do
    case " $system_dlls " in
    *" $imported "*) ;;
    *) echo "imports a non-system DLL: $imported"; exit 1 ;;
    esac
done
echo "16 plain exports; imports: $($objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
