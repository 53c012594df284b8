#!/usr/bin/env bash
# The cost of run --dll: a long route (six hours of the day-long route)
# run natively and through the 32-bit DLL under Wine, three times each; the
# medians and their ratio. Needs the native and win32 builds.
set -euo pipefail
cd "$(dirname "$0")/.."
atshost=build/native/atshost/atshost dll=build/win32/Varn_Zad1.dll
[ -x "$atshost" ] && [ -f "$dll" ] || { echo "build the native and win32 presets first" >&2; exit 1; }
scripts/wine-up.sh >/dev/null
route=$(mktemp --suffix=.toml)
trap 'rm -f "$route"' EXIT
sed "s/^until_time = .*/until_time = 21600/; s|^cfg = \"../host.cfg\"|cfg = \"$PWD/tests/routes/host.cfg\"|" \
    tests/routes/long/day.toml >"$route"
# median ARGS...: the median wall time of three runs, in seconds.
median() {
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$atshost" run --quiet "$route" "$@" >/dev/null || true
        awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }'
    done | sort -n | sed -n 2p
}
native=$(median)
wine=$(median --dll "$dll")
awk -v n="$native" -v w="$wine" \
    'BEGIN { printf "six hours of route: native %.2f s, --dll %.2f s, %.1f times the native run\n", n, w, w / n }'
