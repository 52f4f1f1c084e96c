#!/usr/bin/env bash
# Runs every fuzz target for a bounded time, all at once, and fails on any finding.
#   tests/fuzz/run.sh [SECONDS]        default 60 seconds per target
#   FUZZ_TARGETS="form_text icon" ...  only those targets
#   FUZZ_JOBS=N ...                    N fuzzing processes per target (default 1)
# Builds the fuzz preset first. Each target grows a working corpus in build/fuzz/work/<target>
# (seeded from tests/fuzz/<target>/corpus and regressions); a crash, a sanitizer report, a leak,
# a timeout or an oracle violation leaves its input in build/fuzz/findings/<target>/.
set -uo pipefail

seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz
targets=(${FUZZ_TARGETS:-form_stream form_text resource_script icon})
jobs=${FUZZ_JOBS:-1}

cd "$root"
cmake --preset fuzz >/dev/null && cmake --build --preset fuzz -j "${CMAKE_BUILD_PARALLEL_LEVEL:-6}" >/dev/null ||
  { echo "fuzz: the build failed" >&2; exit 2; }

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

pids=()
for t in "${targets[@]}"; do
  work=$build/work/$t findings=$build/findings/$t
  mkdir -p "$work" "$findings"
  log=$build/$t.log
  seeds=()  # a target that never found a fault has no regressions folder
  for d in "tests/fuzz/$t/corpus" "tests/fuzz/$t/regressions"; do [ -d "$d" ] && seeds+=("$d"); done
  fork=()
  [ "$jobs" -gt 1 ] && fork=(-fork="$jobs" -ignore_crashes=0)
  "$build/tests/fuzz/fuzz_$t" "$work" "${seeds[@]}" \
    -dict="tests/fuzz/$t/dict" -max_total_time="$seconds" -max_len=16384 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" "${fork[@]}" \
    >"$log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  wait "${pids[$i]}"
  rc=$?
  log=$build/$t.log
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ -z "$runs" ]; then  # fork mode reports its totals on its last status line
    runs=$(grep -o '^#[0-9]*' "$log" | tail -1 | tr -d '#')
  fi
  if [ "$rc" -eq 0 ]; then
    echo "fuzz: $t: ${runs:-?} executions in ${seconds}s, no findings"
  else
    echo "fuzz: $t: FINDING (exit $rc) after ${runs:-?} executions; see $log and $build/findings/$t/" >&2
    grep -E 'ERROR|oracle:|SUMMARY|runtime error' "$log" | head -5 >&2
    failed=1
  fi
done
exit $failed
