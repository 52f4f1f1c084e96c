#!/usr/bin/env bash
# Installs the Debian packages this project needs, only those missing. The Wayland display is
# built from libwayland, wayland-protocols (turned into C at build time) and libxkbcommon; its
# tests run a headless sway and drive it with grim, wtype, wl-clipboard and jq. clang builds
# the clang and fuzz presets; libclang-rt-14-dev holds libFuzzer, llvm the symbolizer for their reports.
# desktop-file-utils, appstream, man-db and groff-base check the installed files as a
# distribution would (tests/install).
#   scripts/setup.sh            what building, running and the Linux tests need
#   scripts/setup.sh --windows  also the Windows cross toolchain and Wine (for the windows tests)
# The accessibility bridge builds against libatk-bridge2.0-dev; its tests (label a11y) need the
# accessibility bus (at-spi2-core, dbus) and pyatspi.
# Works as root or through sudo; safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libcairo2-dev libpango1.0-dev libfontconfig-dev libpng-dev
  libx11-dev libxrandr-dev libxext-dev libxtst-dev libxres-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-dejavu-core fonts-liberation2 fonts-ipafont-gothic
  xvfb xauth x11-utils xdotool openbox fcitx5
  libatk-bridge2.0-dev at-spi2-core dbus python3-pyatspi
  libwayland-dev wayland-protocols libxkbcommon-dev
  sway grim wtype wl-clipboard jq
  clang libclang-rt-14-dev llvm
  desktop-file-utils appstream man-db groff-base
)
# fcitx5 is the input-method server (its XIM frontend only) that the X11 tests run keys through
# and show a composition with.
# The windows tests also close windows through the window manager (wmctrl), save screenshots
# (imagemagick's import) and give the Wine prefix the form's font, Wine's own Tahoma (fonts-wine).
windows_packages=(g++-mingw-w64-i686 icoutils wine wine32:i386 fonts-wine file wmctrl imagemagick)

want_windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    *) echo "setup.sh: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      echo "$p"
    fi
  done
}

need=($(missing "${packages[@]}"))
if [ "$want_windows" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
    updated_arch=1
  fi
  need+=($(missing "${windows_packages[@]}"))
fi

if [ "${#need[@]}" -gt 0 ] || [ -n "${updated_arch:-}" ]; then
  echo "setup: installing ${need[*]:-(package lists for i386)}"
  as_root apt-get update -q
  if [ "${#need[@]}" -gt 0 ]; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
  fi
fi
