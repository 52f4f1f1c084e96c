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

# What a packager does: a plain configure of the release kind (no tests, no benchmarks, warnings
# not errors), built, installed into a staging folder and checked by the desktop's validators.
plain=$(mktemp -d)
cmake -S . -B "$plain/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
if grep -qx 'ENUMCHECK_TESTS:BOOL=OFF' "$plain/build/CMakeCache.txt" &&
  grep -qx 'ENUMCHECK_BENCH:BOOL=OFF' "$plain/build/CMakeCache.txt" &&
  grep -qx 'ENUMCHECK_WERROR:BOOL=OFF' "$plain/build/CMakeCache.txt"; then
  cmake --build "$plain/build" -j "$jobs"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$plain/build/CMakeCache.txt")
  tests/install/install_and_check.sh "$plain/build" "$plain/staging" "$version" || plain_status=1
  # The Debian package holds the same files.
  (cd "$plain/build" && cpack >/dev/null)
  dpkg-deb -x "$plain/build/enumcheck_${version}_$(dpkg --print-architecture).deb" "$plain/deb"
  tests/install/check_install.sh "$plain/deb/usr" "$version" || plain_status=1
else
  echo "test: a plain configure turns tests, benchmarks or warnings-as-errors on" >&2
  plain_status=1
fi
rm -rf "$plain"

# The debug build and the sanitizer build run everything (the real executable on Xvfb and the
# Linux side of the Windows comparisons included); the clang build the unit suite (so that clang
# sees every file the fuzzers and clang-tidy see).
status=${plain_status:-0}
ctest --preset dev -j "$jobs" || status=1
ctest --preset asan -j "$jobs" || status=1
ctest --preset clang -j "$jobs" -L unit || status=1

# The parsers' fuzz targets, each for a bounded time, all at once; any finding fails the run.
fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" -gt 0 ]; then
  CMAKE_BUILD_PARALLEL_LEVEL=$jobs tests/fuzz/run.sh "$fuzz_seconds" || status=1
fi
exit $status
