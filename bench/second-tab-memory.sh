#!/usr/bin/env bash
# What a second large PDF in a tab costs: Tarnwick opens FIRST, and its resident memory (all and
# anonymous) is read once its indexing has had SETTLE seconds; SECOND is then handed to the
# running window, which opens it in a new tab, and the memory is read again after as long. The
# growth is the second tab's cost. Each run gets a fresh home and Xvfb screen; medians are printed.
#
#   bench/second-tab-memory.sh FIRST.pdf SECOND.pdf [RUNS=3] [SETTLE_SECONDS=12]
#
# Needs a build (scripts/build) and xvfb-run; TARNWICK_BINARY names another build to measure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarnwick=${TARNWICK_BINARY:-$root/build/bin/tarnwick}  # another build to compare with

if [ $# -lt 2 ]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
for file in "$1" "$2"; do [ -f "$file" ] || { echo "no such file: $file" >&2; exit 2; }; done
first=$(realpath "$1")
second=$(realpath "$2")
runs=${3:-3}
settle=${4:-12}
[ -x "$tarnwick" ] || { echo "missing $tarnwick: run scripts/build first" >&2; exit 2; }
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One run, inside its own X server: prints "one_rss_mb=… one_anon_mb=… two_rss_mb=… two_anon_mb=…".
cat >"$work/run.sh" <<'EOF'
#!/usr/bin/env bash
set -u
tarnwick=$1 first=$2 second=$3 settle=$4
memory() {
  awk -v tag="$2" '/^Rss:/ { rss += $2 } /^Anonymous:/ { anon += $2 }
    END { printf "%s_rss_mb=%.1f %s_anon_mb=%.1f", tag, rss / 1024, tag, anon / 1024 }' "/proc/$1/smaps"
}
"$tarnwick" "$first" >/dev/null 2>&1 &
pid=$!
sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then echo "tarnwick ended early"; exit 1; fi
one=$(memory "$pid" one)
# A second launch hands its file to the running window and ends.
timeout 30 "$tarnwick" "$second" >/dev/null 2>&1
sleep "$settle"
two=$(memory "$pid" two)
kill "$pid"
wait "$pid" 2>/dev/null
echo "$one $two"
EOF
chmod +x "$work/run.sh"

for run in $(seq 1 "$runs"); do
  home=$(mktemp -d "$work/home.XXXX")
  mkdir -m 700 "$home/run"
  line=$(env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run" \
    QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1400x900x24" \
    "$work/run.sh" "$tarnwick" "$first" "$second" "$settle" 2>/dev/null) || true
  echo "run $run: ${line:-no figures}"
  echo "$line" >>"$work/figures"
  rm -rf "$home"
done

median() {
  sed -n "s/.*\\b$1=\\([0-9][0-9.]*\\).*/\\1/p" "$work/figures" | sort -n |
    awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
echo
echo "first: $first; second: $second; $runs runs, ${settle} s after each open; machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-12s %10s %10s\n' figure "one tab" "two tabs"
for figure in rss_mb anon_mb; do
  printf '%-12s %10s %10s\n' "$figure" "$(median "one_$figure")" "$(median "two_$figure")"
done
added=$(awk '{ for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
               if ("two_rss_mb" in v) printf "%.1f\n", v["two_rss_mb"] - v["one_rss_mb"] }' "$work/figures" |
  sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "second tab adds $added MB resident (median of the runs)"
