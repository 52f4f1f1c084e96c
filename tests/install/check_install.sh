#!/usr/bin/env bash
# Checks an installed tree (the prefix inside a DESTDIR) the way a distribution's tools would:
#   check_install.sh PREFIX-DIR VERSION
# Exit 0: all good; 1: a finding (each one said on stderr); 77: a validator is not installed.
set -uo pipefail
root=$1
version=$2
for tool in desktop-file-validate appstreamcli man groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "check_install: $tool is not installed (scripts/setup.sh installs it)" >&2
    exit 77
  fi
done

findings=0
fail() {
  echo "check_install: $*" >&2
  findings=$((findings + 1))
}

program=$root/bin/enumcheck
[ -x "$program" ] || fail "no executable at bin/enumcheck"

desktops=("$root"/share/applications/*.desktop)
if [ "${#desktops[@]}" -ne 1 ] || [ ! -f "${desktops[0]}" ]; then
  fail "expected one desktop entry in share/applications, found: ${desktops[*]}"
else
  desktop=${desktops[0]}
  id=$(basename "$desktop" .desktop)
  # Its hints count too: a clean entry says nothing.
  if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
  fi
  grep -qx "Exec=enumcheck" "$desktop" || fail "the desktop entry does not start bin/enumcheck"
  grep -qx "Icon=$id" "$desktop" || fail "the desktop entry's icon is not named $id"

  for size in 16 32 48 64 128 256; do
    png=$root/share/icons/hicolor/${size}x${size}/apps/$id.png
    if [ ! -f "$png" ]; then
      fail "no ${size}x${size} icon ($png)"
      continue
    fi
    # The PNG signature, then the IHDR chunk: width and height as big-endian 32-bit numbers.
    # shellcheck disable=SC2207 # od's numbers, split on blanks and lines
    header=($(od -An -tu1 -N24 "$png"))
    signature="${header[*]:0:8}"
    width=$(((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19]))
    height=$(((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23]))
    [ "$signature" = "137 80 78 71 13 10 26 10" ] || fail "$png is not a PNG"
    [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
      fail "$png is ${width}x${height}, not ${size}x${size}"
  done

  metainfo=$root/share/metainfo/$id.metainfo.xml
  if [ ! -f "$metainfo" ]; then
    fail "no AppStream metainfo at share/metainfo/$id.metainfo.xml"
  else
    out=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) ||
      fail "appstreamcli validate: $out"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
      fail "the metainfo does not launch $id.desktop"
    grep -q "<project_license>MIT</project_license>" "$metainfo" ||
      fail "the metainfo names no MIT project licence"
    grep -q "<release version=\"$version\"" "$metainfo" ||
      fail "the metainfo's release is not $version"
  fi
fi

page=$root/share/man/man1/enumcheck.1
if [ ! -f "$page" ]; then
  fail "no manual page at share/man/man1/enumcheck.1"
else
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man --warnings: $out"
  out=$(groff -man -ww -z "$page" 2>&1)
  [ -z "$out" ] || fail "groff -ww: $out"
  grep -q "enumcheck $version" "$page" || fail "the manual page is not of version $version"
fi

grep -q "MIT License" "$root/share/doc/enumcheck/LICENSE" 2>/dev/null ||
  fail "no MIT LICENSE in share/doc/enumcheck"

# The installed program answers without a display.
if [ -x "$program" ]; then
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u WINSYS_DISPLAY "$program" --version 2>&1)
  [ "$(head -n1 <<<"$out")" = "enumcheck $version" ] ||
    fail "bin/enumcheck --version says: $out"
fi

# The Wayland display is a module in lib/enumcheck, which the installed program finds from where
# it is: asked for a compositor nobody serves, it gets as far as asking.
mapfile -t modules < <(find "$root" -path "$root/lib*/enumcheck/winsys-wayland.so")
if [ "${#modules[@]}" -ne 1 ]; then
  fail "expected one Wayland module in lib/enumcheck, found: ${modules[*]}"
elif [ -x "$program" ]; then
  runtime=$(mktemp -d)
  out=$(env -u DISPLAY WINSYS_DISPLAY=wayland WAYLAND_DISPLAY=nobody-4093 \
    XDG_RUNTIME_DIR="$runtime" "$program" 2>&1)
  rmdir "$runtime"
  grep -q "cannot connect to the Wayland compositor" <<<"$out" ||
    fail "the installed program did not load its Wayland module: $out"
fi

# So is the accessibility bridge: with a bus announced that nobody serves, the installed program
# loads it and the bridge itself reports the bus, not the loader the module.
if [ -x "$program" ] && [ -n "$(find "$root" -path "$root/lib*/enumcheck/winsys-atspi.so")" ]; then
  # The program keeps running on the in-memory desktop: its stderr is read line by line as it
  # comes, until the bridge's line or the deadline, then the program is ended.
  coproc bridge { exec env -u DISPLAY -u WAYLAND_DISPLAY WINSYS_DISPLAY=headless \
    AT_SPI_BUS_ADDRESS=unix:path=/nonexistent/enumcheck-bus "$program" 2>&1 >/dev/null; }
  said= line=
  deadline=$((SECONDS + 10))
  while ((SECONDS < deadline)) && IFS= read -r -t $((deadline - SECONDS)) -u "${bridge[0]}" line; do
    said+="$line"$'\n'
    [[ $line == *"accessibility is off"* ]] && break
  done
  kill "$bridge_PID" 2>/dev/null
  wait "$bridge_PID" 2>/dev/null
  [[ $line == *"accessibility is off: the accessibility bus cannot be reached"* ]] ||
    fail "the installed program did not load its accessibility bridge: $said"
fi

[ "$findings" -eq 0 ] && echo "check_install: $root passes"
[ "$findings" -eq 0 ]
