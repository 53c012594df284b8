#!/usr/bin/env bash
# Fails unless the host-level cases really ran against the DLL under Wine:
# some are registered, and no case of the run was skipped.
set -euo pipefail
cd "$1"
listed=$(ctest -N -R '/wine( |$)' | grep -c 'Test *#' || true)
skipped=$(grep -c '^\[  SKIPPED \]' Testing/Temporary/LastTest.log || true)
if [ "$listed" -eq 0 ] || [ "$skipped" -ne 0 ]; then
    echo "the host-level cases did not all run under Wine ($listed listed, $skipped skipped)" >&2
    exit 1
fi
echo "host-level cases run under Wine: $listed"
