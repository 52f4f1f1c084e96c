#!/usr/bin/env bash
# Runs atspi_test.py on a private Xvfb inside a private D-Bus session, where the accessibility
# bus is started and announced as on a desktop.
#   tests/a11y/run_atspi.sh PROGRAM MODE [DUMP.txt]   (the modes: atspi_test.py)
# Exit code 77 (a skip) when a tool is missing.
set -euo pipefail
here=$(dirname "$0")
python=/usr/bin/python3  # the system's: pyatspi is a Debian package
for tool in Xvfb dbus-run-session xprop xdotool; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (scripts/setup.sh)"; exit 77; }
done
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "SKIP: at-spi2-core is not installed"; exit 77; }
"$python" -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi is not installed"; exit 77; }

workdir=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$workdir"
}
trap cleanup EXIT
# -noreset: the announcement must outlive the client that set it. Xvfb writes its display
# number to the FIFO once it accepts clients; the read waits for that.
mkfifo "$workdir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$workdir/display" \
  >"$workdir/xvfb.log" 2>&1 &
server_pid=$!
read -r -t 30 number <"$workdir/display" || { cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"
unset AT_SPI_BUS_ADDRESS
export HOME="$workdir" XDG_RUNTIME_DIR="$workdir"

# The test's own look-up of the accessibility bus activates at-spi-bus-launcher, which announces
# the bus on the root window; in "absent" nothing looks it up, so nothing is announced.
# Not exec'd: the server must be stopped by the trap when the test ends.
status=0
dbus-run-session -- "$python" "$here/atspi_test.py" "$@" \
  2> >(grep -v "fd limit\|dbus-daemon\[" >&2) || status=$?
exit "$status"
