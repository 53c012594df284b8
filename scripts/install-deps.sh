#!/usr/bin/env bash
# Installs what building and testing need, if it is missing: CMake, Ninja,
# g++, GoogleTest, the mingw-w64 cross compilers, 32- and 64-bit Wine, what
# the desk host uses (toml++, CLI11, gnuplot), clang with its sanitizer and
# libFuzzer runtimes for the fuzzers, and Google Benchmark, valgrind and jq
# for the benchmarks and instruction counts; zip and python3 for the
# package and its test.
set -euo pipefail

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev valgrind jq
          g++-mingw-w64-i686 wine wine32:i386
          g++-mingw-w64-x86-64 wine64 libtomlplusplus-dev libcli11-dev gnuplot-nox
          clang-14 libclang-rt-14-dev zip unzip python3)
missing=()
for p in "${packages[@]}"; do
    have_package "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing: ${missing[*]}"
if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
    $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
