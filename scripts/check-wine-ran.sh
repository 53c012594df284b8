#!/usr/bin/env bash
# Fails unless the host-level cases really ran against the DLLs under Wine:
# some are registered for the 32-bit and for the 64-bit DLL, and no case of
# the run was skipped.
set -euo pipefail
cd "$1"
listed=$(ctest -N -R '/wine( |$)' | grep -c 'Test *#' || true)
listed64=$(ctest -N -R '/wine64( |$)' | grep -c 'Test *#' || true)
skipped=$(grep -c '^\[  SKIPPED \]' Testing/Temporary/LastTest.log || true)
if [ "$listed" -eq 0 ] || [ "$listed64" -eq 0 ] || [ "$skipped" -ne 0 ]; then
    echo "the host-level cases did not all run under Wine ($listed + $listed64 listed, $skipped skipped)" >&2
    exit 1
fi
echo "host-level cases run under Wine: $listed (32-bit), $listed64 (64-bit)"
