#!/usr/bin/env bash
# A large plain text or CSV file opened at launch, against a file of the same type holding one
# line (so the web engine is loaded in both), in turns: launch to a visible window, launch to the
# first screen of text, and the resident memory of the main process and of its whole process tree
# after a settle time and at the highest over the first ten seconds. Prints the medians, what the
# large file adds, and that as a multiple of the file's size. Every run gets a fresh home and a
# fresh Xvfb screen.
#
#   bench/large-text-open.sh FILE [RUNS=3] [SETTLE_SECONDS=10]
#   TARNWICK_PROGRAM=/other/build/bin/tarnwick bench/large-text-open.sh …   # another build
#
# Needs a build (scripts/build) and xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarnwick=${TARNWICK_PROGRAM:-$root/build/bin/tarnwick}
probe=$(dirname "$tarnwick")/tarnwick_reader_probe
if [ $# -lt 1 ] || [ ! -f "$1" ]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
file=$(realpath "$1")
runs=${2:-3}
settle=${3:-10}
for tool in "$probe" "$tarnwick"; do
  [ -x "$tool" ] || { echo "missing $tool: run scripts/build first" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small=$work/small.${file##*.}
head -n 1 "$file" >"$small"

# One launch, with the file or without; appends its figures to $work/<kind>.
measure() {
  local kind=$1 home line
  shift
  home=$(mktemp -d "$work/home.XXXX")
  # A runtime folder of its own, so a Tarnwick already running is not handed the file.
  mkdir -m 700 "$home/run"
  line=$(env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run" \
    QTWEBENGINE_DISABLE_SANDBOX=1 TARNWICK_CLEAN_LAUNCH=1 \
    xvfb-run -a -s "-screen 0 1400x900x24" "$probe" "$settle" 40 "$tarnwick" "$@" 2>/dev/null) || true
  echo "$kind run $run: ${line:-no figures}"
  echo "$line" >>"$work/$kind"
  rm -rf "$home"
}

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start"
for run in $(seq 1 "$runs"); do
  measure file "$file"
  measure small "$small"
done

median() {
  sed -n "s/.*\\b$2=\\([0-9][0-9.]*\\).*/\\1/p" "$work/$1" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
size_mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
echo
echo "file: $file ($size_mb MB); $runs runs each, memory after ${settle} s and its peak over the first 10 s;" \
  "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
printf '%-18s %10s %10s %12s %12s\n' figure file "one line" "file adds" "× file size"
for figure in window_ms first_page_ms rss_mb anon_mb peak_rss_mb tree_rss_mb peak_tree_rss_mb; do
  f=$(median file "$figure")
  e=$(median small "$figure")
  awk -v f="$f" -v e="$e" -v s="$size_mb" -v n="$figure" 'BEGIN {
    added = "-"; times = "-"
    if (n ~ /_mb$/ && f != "-" && e != "-") { added = sprintf("%.0f", f - e); times = sprintf("%.2f", (f - e) / s) }
    printf "%-18s %10s %10s %12s %12s\n", n, f, e, added, times }'
done
