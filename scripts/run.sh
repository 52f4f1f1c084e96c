#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it on the user's display.
# Without a display it starts a virtual one (Xvfb, with a window manager), shows the window
# there, saves a screenshot, says where it is, and closes the program again.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target enumcheck x11_screenshot
program=build/release/app/enumcheck

if [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

shot="$PWD/build/release/enumcheck-screenshot.png"
echo "run: no DISPLAY is set; starting the program on a virtual X display (Xvfb) instead."
X11_SCREENSHOT=build/release/tests/x11/x11_screenshot \
  exec tests/x11/run_on_xvfb.sh --screenshot "$shot" "$program" "$@"
