#!/usr/bin/env bash
# Installs what is missing, builds every configuration and runs every test suite.
#   FUZZ_SECONDS=N   how long each fuzz target runs (default 60; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --windows

jobs=$(nproc)
for preset in dev asan clang windows; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# The debug build and the sanitizer build run everything (the real executable on Xvfb and the
# Linux side of the Windows comparisons included); the clang build the unit suite (so that clang
# sees every file the fuzzers and clang-tidy see).
status=0
ctest --preset dev -j "$jobs" || status=1
ctest --preset asan -j "$jobs" || status=1
ctest --preset clang -j "$jobs" -L unit || status=1

# The parsers' fuzz targets, each for a bounded time, all at once; any finding fails the run.
fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs tests/fuzz/run.sh "$fuzz_seconds" || status=1
fi
exit $status
