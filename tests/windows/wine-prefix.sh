#!/usr/bin/env bash
# Creates the 32-bit Wine prefix that the Windows tests share: STATE-DIR/prefix.
#   tests/windows/wine-prefix.sh STATE-DIR
# Safe to start several times at once: one creates it, the others wait on the lock and find it
# ready. A prefix is ready once STATE-DIR/prefix/.enumcheck-ready exists; a half-made one (an
# interrupted run) is thrown away and made again.
set -euo pipefail

state_dir=${1:?usage: wine-prefix.sh STATE-DIR}
mkdir -p "$state_dir"
prefix=$state_dir/prefix

export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8
# Creating the prefix needs no display; without one, Wine cannot pop up dialogs and wait.
unset DISPLAY WAYLAND_DISPLAY

exec 9>"$state_dir/prefix.lock"
flock 9

[ -e "$prefix/.enumcheck-ready" ] && exit 0

rm -rf "$prefix"
wineboot --init
wineserver -w

# Japanese text in the dialog and UI fonts falls back to IPAGothic, which Wine finds by file
# name in its Fonts folder.
font=
for candidate in /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf \
                 /usr/share/fonts/truetype/fonts-japanese-gothic.ttf; do
  if [ -e "$candidate" ]; then font=$candidate; break; fi
done
if [ -z "$font" ]; then
  echo "wine-prefix.sh: ipag.ttf not found; install fonts-ipafont-gothic" >&2
  exit 1
fi
ln -sf "$(readlink -f "$font")" "$prefix/drive_c/windows/Fonts/ipag.ttf"

key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
  wine reg add "$key" /v "$face" /t REG_MULTI_SZ /d 'ipag.ttf,IPAGothic' /f >/dev/null
done
wineserver -w

touch "$prefix/.enumcheck-ready"
