#!/usr/bin/env bash
# Writes dist/Varn_Zad1-VERSION.zip for train authors from the win32, win64
# and native builds: the 32-bit DLL and atshost.exe at the top, the 64-bit
# pair in x64\, the openBVE adapter with an example train.xml at the top
# and the Linux library it loads in linux-x64/, the example trains and
# their routes, the references, a README and the licence.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Varn_Zad1 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project version in CMakeLists.txt" >&2; exit 1; }
adapter=build/native/openbve/Varn_Zad1_openBVE.dll linux=build/native/openbve/linux-x64/libVarn_Zad1.so
for f in build/win32/Varn_Zad1.dll build/win32/atshost.exe build/win64/Varn_Zad1.dll build/win64/atshost.exe \
         build/win32/recorder/Varn_Zad1.dll build/win64/recorder/Varn_Zad1.dll build/native/recorder/Varn_Zad1.dll \
         "$adapter" "$linux"; do
    [ -f "$f" ] || { echo "missing $f (build the win32, win64 and native presets)" >&2; exit 1; }
done

stage=build/dist/Varn_Zad1-$version
rm -rf "$stage"
mkdir -p "$stage/x64/recorder" "$stage/recorder" "$stage/linux-x64" "$stage/examples" "$stage/docs" dist
cp build/win32/Varn_Zad1.dll build/win32/atshost.exe "$stage/"
cp build/win64/Varn_Zad1.dll build/win64/atshost.exe "$stage/x64/"
cp build/win32/recorder/Varn_Zad1.dll "$stage/recorder/"
cp build/win64/recorder/Varn_Zad1.dll "$stage/x64/recorder/"
mkdir -p "$stage/linux-x64/recorder"
objcopy --strip-debug build/native/recorder/Varn_Zad1.dll "$stage/linux-x64/recorder/libVarn_Zad1.so"
cp "$adapter" "$stage/"
objcopy --strip-debug "$linux" "$stage/linux-x64/libVarn_Zad1.so"
# Each example train folder as the simulator takes it, the 32-bit DLL
# installed beside its configuration, and its route beside it.
for train in examples/*/; do
    train=$(basename "$train")
    cp -r "examples/$train" "$stage/examples/"
    cp build/win32/Varn_Zad1.dll "$stage/examples/$train/"
    cp "examples/$train.toml" "$stage/examples/"
done
cp docs/configuration.md "$stage/docs/"
cp docs/routes.md "$stage/docs/"
cp docs/cab.md "$stage/docs/"
# Text files with Windows line ends, for Notepad.
sed "s/@VERSION@/$version/; s/\$/\r/" packaging/README.txt >"$stage/README.txt"
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
sed 's/$/\r/' packaging/train.xml >"$stage/train.xml"
# atshost.exe carries uPlot inside its run report.
sed 's/$/\r/' atshost/output/report/uPlot-LICENSE >"$stage/docs/uPlot-LICENSE.txt"

zip="dist/Varn_Zad1-$version.zip"
rm -f "$zip"
(cd "$stage" && zip -q -r -X "../../../$zip" .)
echo "$zip"
