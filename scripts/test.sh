#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --windows

jobs=$(nproc)
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"

# The sanitizer build runs the unit and end-to-end suites; the debug build runs everything.
status=0
ctest --preset dev -j "$jobs" || status=1
ctest --preset asan -j "$jobs" -L 'unit|e2e' || status=1
exit $status
