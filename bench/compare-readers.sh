#!/usr/bin/env bash
# Tarnwick beside sioyek on one PDF: launch to a visible window, launch to the first page with
# text on screen, and resident memory (all and anonymous) after a settle time. Every run gets a
# fresh home and a fresh Xvfb screen; the readers take turns, run after run, and the medians and
# the Tarnwick/sioyek ratios are printed. Tarnwick's own trace of its first page (counted from
# main, written with TARNWICK_PERF=1) is shown too: from the watched runs, and from as many launches
# that nothing watches.
#
#   bench/compare-readers.sh FILE.pdf [RUNS=6] [SETTLE_SECONDS=5]
#   bench/compare-readers.sh --no-document [RUNS=6] [SETTLE_SECONDS=5]   # Tarnwick alone, empty
#
# sioyek is a yardstick, not something Tarnwick needs: when it is missing the script tries
# `apt-get install sioyek` and, failing that, says so and measures Tarnwick alone.
# Needs a build (scripts/build) and xvfb-run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
probe=$root/build/bin/tarnwick_reader_probe
tarnwick=$root/build/bin/tarnwick

if [ $# -lt 1 ]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
document=()
if [ "$1" != "--no-document" ]; then
  [ -f "$1" ] || { echo "no such file: $1" >&2; exit 2; }
  document=("$(realpath "$1")")
fi
runs=${2:-6}
settle=${3:-5}
for tool in "$probe" "$tarnwick"; do
  [ -x "$tool" ] || { echo "missing $tool: run scripts/build first" >&2; exit 2; }
done
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 2; }

readers=(tarnwick)
if [ ${#document[@]} -gt 0 ]; then
  if ! command -v sioyek >/dev/null; then
    echo "sioyek is missing; installing it for the comparison (apt-get install sioyek)" >&2
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends sioyek >/dev/null 2>&1 || true
  fi
  if command -v sioyek >/dev/null; then
    readers+=(sioyek)
  else
    echo "sioyek is still missing: measuring Tarnwick alone" >&2
  fi
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run of one reader; appends its figures to $work/<reader>.
measure() {
  local reader=$1 home
  home=$(mktemp -d "$work/home.XXXX")
  # A runtime folder of its own: with the shared one, a Tarnwick already running for the same
  # user (a reader's window, another benchmark) would be handed the file, and nothing measured.
  mkdir -m 700 "$home/run"
  local program=("$tarnwick")
  [ "$reader" = sioyek ] && program=("$(command -v sioyek)")
  local line
  line=$(env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run" QTWEBENGINE_DISABLE_SANDBOX=1 TARNWICK_PERF=1 \
    PROBE_READER_STDOUT="$home/stdout.txt" \
    xvfb-run -a -s "-screen 0 1400x900x24" "$probe" "$settle" 30 "${program[@]}" "${document[@]}" 2>/dev/null) || true
  local traced=-
  if [ "$reader" = tarnwick ] && [ -f "$home/stdout.txt" ]; then
    traced=$(sed -n 's/^\[startup +\s*\([0-9.]*\)ms.*first page on screen$/\1/p' "$home/stdout.txt" | head -1)
    [ -n "$traced" ] || traced=-
  fi
  # The probe's screen grabs keep the X server busy, which slows any reader it watches; Tarnwick's
  # trace is taken once more from a launch that nothing watches.
  local plain=-
  if [ "$reader" = tarnwick ] && [ ${#document[@]} -gt 0 ]; then
    rm -rf "$home" && home=$(mktemp -d "$work/home.XXXX") && mkdir -m 700 "$home/run"
    plain=$(env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
      XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run" QTWEBENGINE_DISABLE_SANDBOX=1 TARNWICK_PERF=1 \
      xvfb-run -a -s "-screen 0 1400x900x24" timeout 4 "$tarnwick" "${document[@]}" 2>/dev/null |
      sed -n 's/^\[startup +\s*\([0-9.]*\)ms.*first page on screen$/\1/p' | head -1) || true
    [ -n "$plain" ] || plain=-
  fi
  echo "$reader run $run: ${line:-no figures} traced_first_page_ms=$traced unwatched_first_page_ms=$plain"
  echo "$line traced_first_page_ms=$traced unwatched_first_page_ms=$plain" >>"$work/$reader"
  rm -rf "$home"
}

for run in $(seq 1 "$runs"); do
  for reader in "${readers[@]}"; do measure "$reader"; done
done

# The median of one figure over a reader's runs, "-" without any.
median() {
  sed -n "s/.*\\b$2=\\([0-9][0-9.]*\\).*/\\1/p" "$work/$1" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f\n", a / b }'; }

echo
echo "file: ${document[*]:-(none)}; $runs runs each, memory after ${settle} s; machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-26s %10s %10s %8s\n' figure tarnwick sioyek ratio
for figure in window_ms first_page_ms traced_first_page_ms unwatched_first_page_ms rss_mb anon_mb; do
  t=$(median tarnwick "$figure")
  s=-
  [ -f "$work/sioyek" ] && s=$(median sioyek "$figure")
  printf '%-26s %10s %10s %8s\n' "$figure" "$t" "$s" "$(ratio "$t" "$s")"
done
