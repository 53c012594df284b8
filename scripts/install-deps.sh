#!/usr/bin/env bash
# Installs what building and testing need, if it is missing: CMake, Ninja,
# g++, GoogleTest, the mingw-w64 cross compilers, 32- and 64-bit Wine, what
# the desk host uses (toml++, CLI11, nlohmann-json, gnuplot), clang with its
# sanitizer and libFuzzer runtimes for the fuzzers, Google Benchmark,
# valgrind and jq for the benchmarks and instruction counts, zip and python3
# for the package and its test, node, npm and chromium for the run
# report (its chart library is inlined at build time, its test drives the
# installed chromium), and Mono for the openBVE adapter and its test host;
# then the pinned npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

packages=(cmake ninja-build g++ make libgtest-dev libgmock-dev libbenchmark-dev valgrind jq
          g++-mingw-w64-i686 wine wine32:i386
          g++-mingw-w64-x86-64 wine64 libtomlplusplus-dev libcli11-dev nlohmann-json3-dev gnuplot-nox
          libwebsocketpp-dev libasio-dev curl
          clang-14 libclang-rt-14-dev zip unzip python3 chromium mono-devel)
missing=()
for p in "${packages[@]}"; do
    have_package "$p" || missing+=("$p")
done
# Any node with its npm will do (the base image may bring a build of its own).
command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    echo "installing: ${missing[*]}"
    if printf '%s\n' "${missing[@]}" | grep -q ':i386'; then
        $SUDO dpkg --add-architecture i386
    fi
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

# The exact versions of package-lock.json, again whenever the lock changes.
# No install scripts: nothing may fetch a browser of its own.
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
    npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
fi
