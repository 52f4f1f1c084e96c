#!/usr/bin/env bash
# The program on X maps none of the Wayland display's libraries: they come with its module,
# which only the Wayland display loads.
#   x11_libraries_test.sh PROGRAM
# Exit 0: pass; 1: a finding; 77: Xvfb or xdotool is missing (scripts/setup.sh installs them).
set -uo pipefail
PROGRAM=$1
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh)"; exit 77; }
done
work=$(mktemp -d)
server_pid= program_pid=
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
wait_for() {
  local deadline=$(( $(now_ms) + $1 ))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    # Polling the server's state; the interval only bounds how often we ask.
    sleep 0.05
  done
}

# Xvfb picks a free display number and writes it to the descriptor we give it.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
server_pid=$!
exec 3>&-
wait_for 10000 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(cat "$work/display")

env -u WAYLAND_DISPLAY -u WINSYS_DISPLAY "$PROGRAM" >"$work/program.log" 2>&1 &
program_pid=$!
wait_for 10000 bash -c "xdotool search --onlyvisible --name '^Form1$' >/dev/null" ||
  fail "no Form1: $(cat "$work/program.log")"

maps=$(cat "/proc/$program_pid/maps")
# What the X display opened is there, so the maps are the running program's.
grep -q libX11 <<<"$maps" || fail "libX11 is not mapped: the maps are not the program's"
for lib in winsys-wayland.so libwayland-client libwayland-cursor libxkbcommon; do
  ! grep -q "$lib" <<<"$maps" || fail "$lib is mapped on X11"
done
echo "PASS: no Wayland library on X11"
