#!/bin/bash
# Where a running program's pages are: resident and proportional memory per mapped file (the
# libraries, the font files, the locale's tables) and for its anonymous memory, the largest first.
#   bench/compare/pages.sh PID [N]     (N lines, 25 unless told)
set -euo pipefail
pid=${1:?usage: pages.sh PID [N]}
printf '%8s %8s  %s\n' "Rss kB" "Pss kB" "mapping"
awk '
  /^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? $6 : "[anonymous]"; next }
  /^Rss:/ { rss[name] += $2; all_rss += $2 }
  /^Pss:/ { pss[name] += $2; all_pss += $2 }
  END {
    printf "%8d %8d  %s\n", all_rss, all_pss, "(all)"
    for (m in rss) printf "%8d %8d  %s\n", rss[m], pss[m], m
  }' "/proc/$pid/smaps" | sort -rn | head -n "$((${2:-25} + 1))"
