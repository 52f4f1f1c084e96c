#!/usr/bin/env bash
# Regenerates enumcheck.order, the order in which the linker lays out the executable's
# functions: those that run from exec to the first sleep after the first frame, then those of a
# click and its box, each in the order they first run. Start-up touches code all over the
# executable, and the kernel maps the neighbourhood of every page it faults in; with the code
# that runs packed together those neighbourhoods are mostly code that runs too.
#   bench/order/generate.sh [BUILD-DIR]    an optimised build (default build/release) with
#                                          x11_compare; needs valgrind and Xvfb
# The program runs under callgrind in x11_compare's runs, without a window manager and with one:
# a dump before every poll() cuts each run into slices, and a function's place is the first
# slice it ran in.
# Only names of sections the build's objects (and the static C++ run time) hold are written;
# the linker ignores a name it does not find, so a stale list only loses its effect.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build/release}" && pwd)
exe=$build/app/enumcheck
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for manager in --no-wm ""; do
  "$build/bench/compare/x11_compare" $manager --runs 1 --idle-ms 200 \
    "profile=valgrind --tool=callgrind --demangle=no --compress-strings=no --dump-before=poll \
     --callgrind-out-file=$work/cg.%p $exe" >"$work/compare.txt" 2>&1 ||
    { cat "$work/compare.txt" >&2; exit 1; }
  grep -q '^| click -> box, second, ms | [0-9]' "$work/compare.txt" ||
    { echo "generate.sh: the profiled program did not reach its second click" >&2; exit 1; }
done

# Every function section this build can link: its objects' and the static run time's.
{
  find "$build" -name '*.o' -print0 | xargs -0 readelf -SW
  readelf -SW "$(g++ -print-file-name=libstdc++.a)" "$(g++ -print-file-name=libgcc_eh.a)"
} 2>/dev/null | sed -n 's/^ *\[ *[0-9]*\] \(\.text\.[^ ]*\) .*/\1/p' | sort -u >"$work/sections"

# The executable's functions in each dump, ranked by the first dump (of any run) that has them.
for f in "$work"/cg.*.*; do
  awk -v exe="$exe" -v part="${f##*.}" '
    /^ob=/ { ob = substr($0, 4) }
    /^fn=/ && ob == exe { name = substr($0, 4); sub(/'"'"'[0-9]+$/, "", name); print part, name }
  ' "$f"
done | sort -k2,2 -k1,1n | awk '$2 != last { print; last = $2 }' | sort -k1,1n -k2,2 >"$work/ran"

# A function's section is named after one of its symbols, and the profile may name another at
# the same address (a constructor's complete and base variants), so every name there counts;
# a this-adjusting thunk lives in the section of the function it leads to.
# ".text.unlikely.F" is F's cold part (run when "F.cold" ran), unless F has no other section.
nm --defined-only "$exe" | awk '$2 ~ /^[tTwW]$/ { print $1, $3 }' >"$work/symbols"
awk -v sections="$work/sections" -v symbols="$work/symbols" '
  BEGIN {
    while ((getline line <sections) > 0) have[line] = 1
    while ((getline line <symbols) > 0) {
      split(line, f, " ")
      at[f[2]] = f[1]
      names[f[1]] = names[f[1]] " " f[2]
    }
  }
  function emit(s) { if (s in have && !(s in done)) { print s; done[s] = 1 } }
  {
    n = $2
    if (n ~ /\.cold$/) { emit(".text.unlikely." substr(n, 1, length(n) - 5)); next }
    target = n
    sub(/^_ZTh(n)?[0-9]+_/, "_Z", target)
    sub(/^_ZTv(n)?[0-9]+_(n)?[0-9]+_/, "_Z", target)
    k = split((n in at ? names[at[n]] : n) " " target, alias, " ")
    for (i = 1; i <= k; i++) {
      a = alias[i]
      if ((".text." a) in have || (".text.startup." a) in have || (".text.hot." a) in have) {
        emit(".text." a); emit(".text.startup." a); emit(".text.hot." a)
      } else {
        emit(".text.unlikely." a)
      }
    }
  }' "$work/ran" >"$here/enumcheck.order"
echo "generate.sh: $(wc -l <"$here/enumcheck.order") sections in $here/enumcheck.order"
