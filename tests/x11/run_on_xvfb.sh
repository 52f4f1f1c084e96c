#!/usr/bin/env bash
# Runs a program on a private Xvfb with openbox, saves a screenshot once its first window is up,
# and says where it is.
#
#   tests/x11/run_on_xvfb.sh [--no-wm] [--screenshot OUT.png] [--wait] PROGRAM [ARGS...]
#
#   --no-wm        no window manager (frameless windows placed as asked)
#   --screenshot   where to save the PNG (default: ./PROGRAM-screenshot.png)
#   --wait         keep the program running after the screenshot until it ends by itself;
#                  without it the program is asked to close (as by its close box) afterwards
#
# Screenshots are taken with x11_screenshot (which waits until the window is drawn): the one
# X11_SCREENSHOT names, else the first built under build/*/tests/x11/.
# Exit code: the program's, or 2 for bad usage, 3 when the server or a tool is missing.
set -euo pipefail

wm=1
shot=""
wait_for_exit=0
while [ $# -gt 0 ]; do
  case "$1" in
    --no-wm) wm=0; shift ;;
    --screenshot) shot="$2"; shift 2 ;;
    --wait) wait_for_exit=1; shift ;;
    --) shift; break ;;
    -*) echo "run_on_xvfb: unknown option '$1'" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -lt 1 ]; then
  echo "usage: $0 [--no-wm] [--screenshot OUT.png] [--wait] PROGRAM [ARGS...]" >&2
  exit 2
fi
program="$1"
shift
[ -n "$shot" ] || shot="$PWD/$(basename "$program")-screenshot.png"

for tool in Xvfb xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "run_on_xvfb: $tool is not installed (scripts/setup.sh installs xvfb and x11-utils)" >&2
    exit 3
  fi
done
if [ "$wm" -eq 1 ] && ! command -v openbox >/dev/null; then
  echo "run_on_xvfb: openbox is not installed (scripts/setup.sh installs it; or use --no-wm)" >&2
  exit 3
fi

workdir=$(mktemp -d)
server_pid=""
wm_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap 'cleanup 2>/dev/null' EXIT  # its kills and waits may find processes already gone

# Xvfb picks a free display number itself and writes it to the descriptor we give it.
exec 3>"$workdir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$workdir/xvfb.log" 2>&1 &
server_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$workdir/display" ] && break
  sleep 0.1
done
if [ ! -s "$workdir/display" ]; then
  echo "run_on_xvfb: Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 3
fi
export DISPLAY=":$(head -n1 "$workdir/display")"
echo "run_on_xvfb: X server on $DISPLAY"

if [ "$wm" -eq 1 ]; then
  openbox --sm-disable >"$workdir/openbox.log" 2>&1 &
  wm_pid=$!
  # The manager has finished starting once it lists the clients it took over (none).
  for _ in $(seq 100); do
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
fi

"$program" "$@" &
program_pid=$!

# The program's first window: a client of the manager's list, or (bare) any mapped top level.
window=""
for _ in $(seq 100); do
  if ! kill -0 "$program_pid" 2>/dev/null; then break; fi
  if [ "$wm" -eq 1 ]; then
    window=$(xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -o '0x[0-9a-f]*' | head -n1 || true)
  else
    window=$(xwininfo -root -children 2>/dev/null | grep '"' | grep -o '0x[0-9a-f]*' | head -n1 || true)
  fi
  [ -n "$window" ] && break
  sleep 0.1
done

if [ -n "$window" ]; then
  if [ -z "${X11_SCREENSHOT:-}" ]; then
    for candidate in "$(dirname "$0")"/../../build/*/tests/x11/x11_screenshot; do
      if [ -x "$candidate" ]; then X11_SCREENSHOT="$candidate"; break; fi
    done
  fi
  if [ -n "${X11_SCREENSHOT:-}" ] && [ -x "$X11_SCREENSHOT" ]; then
    "$X11_SCREENSHOT" --drawn "$window" "$shot"
  else
    echo "run_on_xvfb: no screenshot tool (build x11_screenshot and set X11_SCREENSHOT)" >&2
    shot=""
  fi
  [ -n "$shot" ] && echo "run_on_xvfb: screenshot saved to $shot"
else
  echo "run_on_xvfb: the program showed no window" >&2
fi

if [ "$wait_for_exit" -eq 0 ] && kill -0 "$program_pid" 2>/dev/null; then
  # Alt+F4 on its window, which openbox turns into the close box's request; bare, just end it.
  if [ "$wm" -eq 1 ] && command -v xdotool >/dev/null; then
    for id in $(xdotool search --onlyvisible --pid "$program_pid" 2>/dev/null); do
      xdotool windowactivate --sync "$id" key alt+F4 2>/dev/null || true
    done
    # Its end, or 5 s, whichever comes first.
    sleep 5 &
    deadline=$!
    set +e
    wait -n -p ended "$program_pid" "$deadline"
    status=$?
    set -e
    if [ "$ended" = "$program_pid" ]; then
      kill "$deadline" 2>/dev/null || true
      program_pid=""
      exit "$status"
    fi
  fi
  echo "run_on_xvfb: ending the program with SIGTERM (nothing asked it to close)" >&2
  kill "$program_pid"
fi
set +e
wait "$program_pid"
code=$?
program_pid=""
exit "$code"
