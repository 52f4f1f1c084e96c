#!/bin/bash
# The text path's cost: the form's text drawn through the layout library as our gdi does it
# ("pango"), through HarfBuzz and cairo's FreeType backend directly ("hb"), and the canvas with no
# text ("cairo"). First the ink check (the two text programs must draw the same text, Japanese
# included, or the comparison is void), then the figures, for the default mixed line and for one
# with punctuation after the Japanese.
#
#   bench/textpath/compare.sh [RUNS]      (21 unless told; builds with the release preset)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-21}
cd "$root"
cmake --preset release >/dev/null
cmake --build --preset release -j 4 --target textpath_measure >/dev/null
bin=$root/build/release/bench/textpath
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
punctuated='Edit1: エディット / Panel1 パネル (OK)'

for mixed in '' "$punctuated"; do
  echo "## mixed line: ${mixed:-the default}"
  echo
  TEXTPATH_MIXED=$mixed "$bin/textpath_pango" "$scratch/pango.png"
  TEXTPATH_MIXED=$mixed "$bin/textpath_hb" "$scratch/hb.png" 2>"$scratch/runs.txt"
  echo "Ink, hb against pango:"
  echo
  "$bin/textpath_measure" --check "$scratch/pango.png" "$scratch/hb.png"
  echo
  echo "The hb program's runs (bytes of each line, glyphs, face):"
  echo
  sed 's/^/    /' "$scratch/runs.txt"
  echo
  echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  files=()
  [[ -z $mixed ]] && files=(--files)
  TEXTPATH_MIXED=$mixed "$bin/textpath_measure" --runs "$runs" "${files[@]}" \
    pango="$bin/textpath_pango" hb="$bin/textpath_hb" cairo="$bin/textpath_cairo"
  echo
  echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo
  # Instructions from exec to the drawing done (the loader, fontconfig, shaping, drawing): the
  # figure that the machine's load does not move.
  if command -v valgrind >/dev/null; then
    echo "| instructions, exec -> drawn (callgrind) | pango | hb | cairo |"
    echo "|---|---|---|---|"
    printf '| millions |'
    for program in pango hb cairo; do
      TEXTPATH_MIXED=$mixed valgrind --tool=callgrind --callgrind-out-file=/dev/null \
        "$bin/textpath_$program" --exit 2>&1 |
        awk '/Collected :/ { printf " %.1f |", $NF / 1e6 }'
    done
    echo
  else
    echo "(valgrind is not installed: no instruction counts)"
  fi
  echo
done
