#!/usr/bin/env bash
# A large plain text or CSV file opened at launch, against a file of the same type holding one
# line (so the web engine is loaded in both), in turns: launch to a visible window, launch to the
# first screen of text, how long Ctrl+End (pressed a second after the first screen) takes to
# bring the end on screen, and the resident memory of the main process and of its whole process
# tree after a settle time and at the highest over the first ten seconds. Prints the medians,
# what the large file adds, and that as a multiple of the file's size. Every run gets a fresh
# home and a fresh Xvfb screen.
#
#   bench/large-text-open.sh [FILE | csv | text] [RUNS=3] [SETTLE_SECONDS=10]
#   TARNWICK_PROGRAM=/other/build/bin/tarnwick bench/large-text-open.sh …   # another build
#
# Without a file it makes its own and measures both: "csv" is a table of 200 000 rows and six
# columns (some 12 MB), "text" 50 MB of the licences in /usr/share/common-licenses, paragraph
# after paragraph, numbered; for these it also says whether the peak of the whole tree stays
# within its bound (600 MB for the table, 800 MB for the text). With
# LARGE_TEXT_END_SCREENSHOT=PREFIX each large file's screen after Ctrl+End is kept as
# PREFIX-NAME-RUN.png.
#
# Needs a build (scripts/build), xvfb-run and xdotool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarnwick=${TARNWICK_PROGRAM:-$root/build/bin/tarnwick}
probe=$(dirname "$tarnwick")/tarnwick_reader_probe
usage() {
  sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
}
what=${1:-both}
runs=${2:-3}
settle=${3:-10}
case $what in
  csv | text | both) ;;
  *) [ -f "$what" ] || usage ;;
esac
for tool in "$probe" "$tarnwick"; do
  [ -x "$tool" ] || { echo "missing $tool: run scripts/build first" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 2; }
command -v xdotool >/dev/null || { echo "xdotool is missing (Debian package xdotool)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 200 000 rows of six columns, the last quoted with a comma inside.
make_csv() {
  awk 'BEGIN {
    srand(7); split("Lisbon Oslo Nairobi Quito Hanoi Perth Tromsø Córdoba", cities, " ")
    print "id,name,city,amount,date,note"
    for (i = 1; i <= 200000; i++)
      printf "%d,Person %06d,%s,%.2f,2024-%02d-%02d,\"n %d, kept\"\n", i, i, cities[int(rand() * 8) + 1],
        rand() * 10000, int(rand() * 12) + 1, int(rand() * 28) + 1, i
  }' >"$1"
}

# 50 MB of the licences' paragraphs, over and over, each numbered.
make_text() {
  find /usr/share/common-licenses -maxdepth 1 -type f | sort | xargs cat |
    awk -v RS= 'NF { p[n++] = $0 } END {
      if (n == 0) exit 1
      for (i = 0; size < 50000000; i++) { line = "[" i "] " p[i % n] "\n\n"; printf "%s", line; size += length(line) }
    }' >"$1"
}

# One launch, with the file or without; appends its figures to $work/<kind>.
measure() {
  local kind=$1 home line
  shift
  home=$(mktemp -d "$work/home.XXXX")
  # A runtime folder of its own, so a Tarnwick already running is not handed the file.
  mkdir -m 700 "$home/run"
  line=$(env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run" \
    QTWEBENGINE_DISABLE_SANDBOX=1 TARNWICK_CLEAN_LAUNCH=1 PROBE_END_KEYS="${end_keys:-}" \
    PROBE_END_SCREENSHOT="${end_shot:-}" \
    xvfb-run -a -s "-screen 0 1400x900x24" "$probe" "$settle" 40 "$tarnwick" "$@" 2>/dev/null) || true
  echo "$kind run $run: ${line:-no figures}"
  echo "$line" >>"$work/$kind"
  rm -rf "$home"
}

median() {
  sed -n "s/.*\\b$2=\\([0-9][0-9.]*\\).*/\\1/p" "$work/$1" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Measures one file against its one-line twin; `bound` (MB), when given, is the most the whole
# tree may reach at its peak.
bench_file() {
  local file=$1 bound=${2:-} small size_mb peak
  small=$work/small.${file##*.}
  head -n 1 "$file" >"$small"
  rm -f "$work/file" "$work/small"
  echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the start"
  for run in $(seq 1 "$runs"); do
    end_keys=ctrl+End end_shot=${LARGE_TEXT_END_SCREENSHOT:+$LARGE_TEXT_END_SCREENSHOT-$(basename "$file")-$run.png} \
      measure file "$file"
    end_keys='' end_shot='' measure small "$small"
  done
  size_mb=$(awk -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.1f", b / 1e6 }')
  echo
  echo "file: $file ($size_mb MB); $runs runs each, memory after ${settle} s and its peak over the first 10 s," \
    "Ctrl+End a second after the first screen; machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
  printf '%-18s %10s %10s %12s %12s\n' figure file "one line" "file adds" "× file size"
  for figure in window_ms first_page_ms end_ms rss_mb anon_mb peak_rss_mb tree_rss_mb peak_tree_rss_mb; do
    f=$(median file "$figure")
    e=$(median small "$figure")
    awk -v f="$f" -v e="$e" -v s="$size_mb" -v n="$figure" 'BEGIN {
      added = "-"; times = "-"
      if (n ~ /_mb$/ && f != "-" && e != "-") { added = sprintf("%.0f", f - e); times = sprintf("%.2f", (f - e) / s) }
      printf "%-18s %10s %10s %12s %12s\n", n, f, e, added, times }'
  done
  if [ -n "$bound" ]; then
    peak=$(sed -n 's/.*\bpeak_tree_rss_mb=\([0-9]*\).*/\1/p' "$work/file" | sort -n | tail -1)
    echo "highest peak of the whole tree: ${peak:--} MB, bound $bound MB:" \
      "$([ -n "$peak" ] && [ "$peak" -le "$bound" ] && echo within || echo OVER)"
  fi
  echo
}

case $what in
  csv | both)
    make_csv "$work/table.csv"
    bench_file "$work/table.csv" 600
    ;;&
  text | both)
    make_text "$work/licences.txt"
    bench_file "$work/licences.txt" 800
    ;;
  csv) ;;
  *) bench_file "$(realpath "$what")" ;;
esac
