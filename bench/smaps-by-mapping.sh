#!/usr/bin/env bash
# Resident memory of a running process summed by what is mapped (a library, the heap, anonymous
# memory), largest first, in MB with one decimal; the total and its anonymous share come last.
#   bench/smaps-by-mapping.sh PID [LINES=25]
set -euo pipefail
pid=${1:?usage: bench/smaps-by-mapping.sh PID [LINES]}
lines=${2:-25}
awk '
  /^[0-9a-f]+-[0-9a-f]+ / { name = (NF >= 6) ? $6 : "[anonymous]"; sub(/.*\//, "", name); next }
  /^Rss:/ { rss[name] += $2; total += $2 }
  /^Anonymous:/ { anon += $2 }
  END {
    for (n in rss) if (rss[n] >= 100) printf "%8.1f  %s\n", rss[n] / 1024, n
    printf "%8.1f  TOTAL (anonymous %.1f)\n", total / 1024, anon / 1024 > "/dev/stderr"
  }' "/proc/$pid/smaps" | sort -rn | head -n "$lines"
