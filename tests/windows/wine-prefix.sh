#!/usr/bin/env bash
# Creates the 32-bit Wine prefix that the Windows tests share, STATE-DIR/prefix, and gives it the
# fonts of a Japanese desktop.
#   tests/windows/wine-prefix.sh STATE-DIR
# Safe to start several times at once: one does the work, the others wait on the lock and find it
# done. A prefix is created once STATE-DIR/prefix/.enumcheck-ready exists; a half-made one (an
# interrupted run) is thrown away and made again. The fonts are set up when .enumcheck-fonts
# does not name the current set-up, so a prefix made by an older version of this script gets
# them too.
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

fonts_setup='tahoma linked to ipag 2'
[ -e "$prefix/.enumcheck-ready" ] &&
  [ "$(cat "$prefix/.enumcheck-fonts" 2>/dev/null)" = "$fonts_setup" ] && exit 0

if [ ! -e "$prefix/.enumcheck-ready" ]; then
  rm -rf "$prefix"
  wineboot --init
  wineserver -w
  touch "$prefix/.enumcheck-ready"
fi

# The first of the candidates that exists, or a message naming the package and a failure.
first_file() {
  local package=$1 candidate
  shift
  for candidate in "$@"; do
    if [ -e "$candidate" ]; then
      readlink -f "$candidate"
      return
    fi
  done
  echo "wine-prefix.sh: none of $* found; install $package" >&2
  return 1
}

# The form's font is Tahoma, which a Windows desktop has; without it Wine substitutes a face of
# its own choosing, and the form would not be drawn with the font it names. Wine loads its own
# Tahoma from its data folder. (A copy in the prefix's Fonts folder is not the same: with it, the
# edit box, which draws through Uniscribe, shows empty boxes for the Japanese text despite the
# link below.)
wine_bin=$(dirname "$(readlink -f "$(command -v wine)")")
first_file fonts-wine /usr/share/wine/fonts/tahoma.ttf \
           "$wine_bin/../share/wine/fonts/tahoma.ttf" >/dev/null
ipag=$(first_file fonts-ipafont-gothic /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf \
                  /usr/share/fonts/truetype/fonts-japanese-gothic.ttf)
ln -sf "$ipag" "$prefix/drive_c/windows/Fonts/ipag.ttf"

# Tahoma has no Japanese glyphs. A Japanese Windows links it, and the dialog faces, to its
# Japanese UI face, which draws what the base face lacks; IPAGothic stands in for that face.
# Each entry of the REG_MULTI_SZ is "file,face".
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
for face in 'Tahoma' 'MS Shell Dlg' 'MS Shell Dlg 2'; do
  wine reg add "$key" /v "$face" /t REG_MULTI_SZ /d 'ipag.ttf,IPAGothic' /f >/dev/null
done
wineserver -w

echo "$fonts_setup" >"$prefix/.enumcheck-fonts"
