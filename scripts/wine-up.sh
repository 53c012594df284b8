#!/usr/bin/env bash
# Prepares the Wine prefix once and keeps one Wine server running, so that
# each test's bridge process starts in a fraction of a second.
set -euo pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
command -v wine >/dev/null || { echo "wine is not installed" >&2; exit 1; }
# A server that is already running is kept (wineserver -p then fails).
wineserver -p 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true
