#!/bin/sh
# Footprint of the program: peak and current resident memory of the real executable started on
# the headless desktop, read once it has drawn its first frame and gone to sleep; then the sizes
# of the Linux and Windows executables where they have been built.
#
#   bench/startup/footprint.sh [path/to/enumcheck]   (default: build/release/app/enumcheck)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
program=${1:-$root/build/release/app/enumcheck}
if [ ! -x "$program" ]; then
  echo "footprint.sh: $program is not built; build it first (cmake --build <dir> --target enumcheck)" >&2
  exit 1
fi

# An idle program sleeps in poll() on the display's descriptor and uses no more CPU time: the
# first frame is done once the process is sleeping and its CPU time has stopped moving.
WINSYS_DISPLAY=headless "$program" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
cpu_time() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
state() { awk '{ print $3 }' "/proc/$pid/stat"; }
last=-1 still=0 tries=0
while [ "$still" -lt 5 ]; do
  if [ ! -e "/proc/$pid/stat" ]; then
    wait "$pid" && rc=0 || rc=$?
    echo "footprint.sh: $program ended (exit code $rc) before it went idle" >&2
    exit 1
  fi
  now=$(cpu_time)
  if [ "$(state)" = S ] && [ "$now" = "$last" ]; then still=$((still + 1)); else still=0; fi
  last=$now
  tries=$((tries + 1))
  if [ "$tries" -gt 600 ]; then
    echo "footprint.sh: $program did not go idle within a minute" >&2
    exit 1
  fi
  sleep 0.1
done
echo "program:  $program (pid $pid, idle after its first frame)"
grep -E '^(VmHWM|VmRSS):' "/proc/$pid/status" | sed 's/^/memory:   /'
kill "$pid"
wait "$pid" 2>/dev/null || true
trap - EXIT

release=$root/build/release/app/enumcheck
others=$release
[ "$(realpath "$program")" = "$(realpath -m "$release")" ] || others="$others $program"
for file in $others "$root/build/windows/app/enumcheck.exe"; do
  [ -f "$file" ] || continue
  line="size:     $(stat -c %s "$file") bytes  $file"
  # The Linux build keeps its symbols; what it would weigh without them, for comparison with
  # the stripped Windows executable.
  stripped=$(mktemp)
  if [ "${file%.exe}" = "$file" ] && strip -o "$stripped" "$file" 2>/dev/null; then
    line="$line  ($(stat -c %s "$stripped") bytes stripped)"
  fi
  rm -f "$stripped"
  echo "$line"
done
