#!/usr/bin/env bash
# The Windows build under Wine against the same window in raw Win32 with the same manifest, both
# started in turn on a private Xvfb by x11_compare, without and then with openbox.
#
#   bench/compare/wine_compare.sh [-n RUNS] [-i IDLE-MS] [-s STATE-DIR] [-p PEER.c] [-x X11_COMPARE]
#                                 [EXE]
#
#   EXE          our Windows build                       [build/windows/app/enumcheck.exe]
#   -p PEER.c    the raw Win32 program's source          [/work/shared/bench/peers/form1_win32.c]
#   -x PATH      x11_compare                             [build/release/bench/compare/x11_compare]
#   -s DIR       where the peer is built and the prefix kept          [build/wine-compare]
#   -n RUNS      runs of each program per window-manager setting      [10]
#   -i MS        each idle interval (ticks and wake-ups are counted over it)      [3000]
#
# The peer is compiled here as the raw program is meant to be built (-O2 -s -static, wWinMain),
# with app/enumcheck.manifest linked in as its manifest resource, so both load the same
# assemblies. Wine's own start is warm and the same for both: the prefix is made once (the
# Windows tests' script, the same fonts), one persistent wineserver serves each setting's whole
# run, and an idle console process beside the runs keeps the desktop process alive between them;
# x11_compare's dropped warm-up runs start that desktop process before anything is measured.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
runs=10 idle=3000 state=$root/build/wine-compare peer_src=/work/shared/bench/peers/form1_win32.c
x11_compare=$root/build/release/bench/compare/x11_compare
while getopts n:i:s:p:x: opt; do
  case $opt in
    n) runs=$OPTARG ;; i) idle=$OPTARG ;; s) state=$OPTARG ;; p) peer_src=$OPTARG ;; x) x11_compare=$OPTARG ;;
    *) sed -n '5,14p' "$0" >&2; exit 64 ;;
  esac
done
shift $((OPTIND - 1))
exe=$(readlink -f "${1:-$root/build/windows/app/enumcheck.exe}")

for f in "$exe" "$peer_src" "$x11_compare"; do
  [ -e "$f" ] || { echo "wine_compare.sh: $f not found" >&2; exit 66; }
done
for tool in wine wineserver i686-w64-mingw32-gcc i686-w64-mingw32-windres; do
  command -v "$tool" >/dev/null || { echo "wine_compare.sh: $tool not installed" >&2; exit 69; }
done

mkdir -p "$state"
state=$(readlink -f "$state")
peer=$state/form1_win32.exe
printf '1 24 "%s"\n' "$root/app/enumcheck.manifest" >"$state/peer.rc"
i686-w64-mingw32-windres "$state/peer.rc" -O coff -o "$state/peer_rc.o"
i686-w64-mingw32-gcc -O2 -Wall -s -municode -mwindows -static -o "$peer" "$peer_src" \
  "$state/peer_rc.o"

"$root/tests/windows/wine-prefix.sh" "$state"
export WINEPREFIX=$state/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8 LC_ALL=C.UTF-8

end_wine() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
trap end_wine EXIT
for setting in --no-wm ''; do
  end_wine
  wineserver -p
  "$x11_compare" $setting --runs "$runs" --idle-ms "$idle" --beside 'sh -c "wine cmd.exe; wineserver -k; wineserver -w"' \
    "raw=wine '$peer'" "ours=wine '$exe'"
  echo
done

strip_size() {
  local tmp; tmp=$(mktemp)
  i686-w64-mingw32-strip -o "$tmp" "$1" && stat -c %s "$tmp"; rm -f "$tmp"
}
echo "stripped: ours $(strip_size "$exe") bytes, raw $(strip_size "$peer") bytes"
