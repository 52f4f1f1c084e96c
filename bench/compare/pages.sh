#!/bin/bash
# Where a running program's pages are: resident and proportional memory per mapped file (the
# libraries, the font files, the locale's tables) and for its anonymous memory, the largest first.
#   bench/compare/pages.sh PID [N]        (N lines, 25 unless told)
#   bench/compare/pages.sh --anon PID     its anonymous memory by kind
set -euo pipefail
if [[ ${1:-} == --anon ]]; then
  pid=${2:?usage: pages.sh --anon PID}
  # glibc's arenas beside the main heap are 64 MiB reservations aligned to their size; other
  # anonymous mappings are allocations too large for the heap (image stores, caches) and thread
  # stacks; anonymous pages inside a file's mapping are the ones its relocations or data wrote.
  awk '
    /^[0-9a-f]+-[0-9a-f]+ / {
      split($1, r, "-"); n = length(r[1])
      # aligned to 64 MiB (0x4000000): six zero hex digits, a seventh of 0, 4, 8 or c
      aligned = n > 7 && substr(r[1], n - 5) == "000000" && substr(r[1], n - 6, 1) ~ /[048c]/
      name = NF >= 6 ? $6 : ""
      if (name ~ /^\//) kind = "written pages of mapped files"
      else if (name == "[heap]") kind = "main heap"
      else if (name == "[stack]") kind = "main stack"
      else if (name == "" && $2 == "rw-p" && aligned) kind = "malloc arenas beside the heap"
      else if (name == "") kind = "other anonymous mappings"
      else kind = name
      next
    }
    /^Anonymous:/ { kb[kind] += $2; all += $2 }
    END {
      printf "%8d  %s\n", all, "(all anonymous)"
      for (k in kb) if (kb[k] > 0) printf "%8d  %s\n", kb[k], k
    }' "/proc/$pid/smaps" | sort -rn
  exit 0
fi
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
