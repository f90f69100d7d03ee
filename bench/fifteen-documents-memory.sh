#!/usr/bin/env bash
# What fifteen documents of mixed kinds cost, and what closing them gives back. Tarnwick starts
# with no document; the fifteen are then handed to the running window one at a time (an EPUB,
# three DOCX, four HTML pages, three Markdown notes, a text file, a CSV and two Python files),
# the tabs are switched through once, and every tab is closed again with Ctrl+W. After each
# step the memory of the whole process tree (the program, the web engine's processes, the model
# service) and of the main process is read: resident (Rss) and proportional (Pss, shared pages
# split among the processes that map them), from smaps_rollup; of the main process also its
# private memory (pages no other process maps), which other programs on the machine sharing its
# libraries cannot move as they move its proportional share. One run in a fresh home and Xvfb
# screen; the machine's load is printed with the figures, which follow it.
#
#   bench/fifteen-documents-memory.sh [STEP_SECONDS=4] [SETTLE_SECONDS=12]
#
# The documents are made from the Debian packages scripts/setup installs (the history of Debian,
# the Octave manual's HTML pages, Python's own modules). Needs a build (scripts/build), xvfb-run
# and xdotool; TARNWICK_BINARY names another build to measure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tarnwick=${TARNWICK_BINARY:-$root/build/bin/tarnwick}
step=${1:-4}
settle=${2:-12}
[ -x "$tarnwick" ] || { echo "missing $tarnwick: run scripts/build first" >&2; exit 2; }
for tool in xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup" >&2; exit 2; }
done
history=/usr/share/doc/debian-history/docs
manual=/usr/share/doc/octave/octave.html
for needed in "$history/project-history.en.epub" "$history/project-history.en.txt.gz" "$manual"; do
  [ -e "$needed" ] || { echo "missing $needed: run scripts/setup" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
docs="$work/documents"
mkdir -p "$docs"

# The documents, in the order they are opened.
cp "$history/project-history.en.epub" "$docs/history.epub"
zcat "$history/project-history.en.txt.gz" >"$docs/history.txt"
python3 - "$docs" <<'EOF'
import html, io, re, sys, zipfile
folder = sys.argv[1]
text = open(folder + "/history.txt", encoding="utf-8").read()
paragraphs = [" ".join(p.split()) for p in re.split(r"\n\s*\n", text) if p.strip()]
thirds = [paragraphs[i::3] for i in range(3)]
heading = re.compile(r"^\d+(\.\d+)*\. \S")

def docx(path, paragraphs):
    body = []
    for p in paragraphs:
        style = '<w:pPr><w:pStyle w:val="Heading1"/></w:pPr>' if heading.match(p) else ""
        body.append('<w:p>%s<w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % (style, html.escape(p)))
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
                '<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>'
                + "".join(body) + "</w:body></w:document>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml",
                   '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                   '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                   '<Default Extension="xml" ContentType="application/xml"/>'
                   '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')
        z.writestr("_rels/.rels",
                   '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                   '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>')
        z.writestr("word/document.xml", document)

for i, part in enumerate(thirds, 1):
    docx("%s/report-%d.docx" % (folder, i), part)
    with open("%s/notes-%d.md" % (folder, i), "w", encoding="utf-8") as md:
        for p in part:
            md.write(("## " + p if heading.match(p) else p) + "\n\n")
with open(folder + "/releases.csv", "w", encoding="utf-8") as csv:
    csv.write("release,package,version,section,size,maintainer\n")
    for row in range(4000):
        csv.write("r%d,package-%d,%d.%d.%d,%s,%d,\"Maintainer %d <m%d@example.org>\"\n"
                  % (row % 17, row, row % 9, row % 13, row % 7, ["main", "contrib", "non-free"][row % 3],
                     row * 37 % 90000, row % 211, row % 211))
EOF
python_lib=$(python3 -c 'import os, argparse; print(os.path.dirname(argparse.__file__))')
cp "$python_lib/argparse.py" "$docs/argparse.py"
cp "$python_lib/difflib.py" "$docs/difflib.py"
# The manual's pages in their own folder, so that their pictures and styles load as a reader's do.
order=("$docs/history.epub" "$docs/report-1.docx" "$docs/report-2.docx" "$docs/report-3.docx"
  "$manual/Function-Index.html" "$manual/Two_002dDimensional-Plots.html" "$manual/Basic-Vectorization.html"
  "$manual/Strings.html" "$docs/notes-1.md" "$docs/notes-2.md" "$docs/notes-3.md" "$docs/history.txt"
  "$docs/releases.csv" "$docs/argparse.py" "$docs/difflib.py")
for file in "${order[@]}"; do [ -f "$file" ] || { echo "missing $file" >&2; exit 1; }; done

cat >"$work/run.sh" <<'EOF'
#!/usr/bin/env bash
set -u
tarnwick=$1 step=$2 settle=$3
shift 3
# Every process of the tree below PID, PID first.
tree() {
  local all=("$1") i=0
  while [ $i -lt ${#all[@]} ]; do
    all+=($(cat /proc/"${all[$i]}"/task/*/children 2>/dev/null))
    i=$((i + 1))
  done
  echo "${all[@]}"
}
measure() {
  local label=$1 pids
  pids=$(tree "$pid")
  for p in $pids; do
    [ -r "/proc/$p/smaps_rollup" ] && awk -v p="$p" -v main="$pid" \
      '/^Rss:/ { r = $2 } /^Pss:/ { s = $2 } /^Private_(Clean|Dirty):/ { u += $2 }
       END { print (p == main ? "main" : "child"), r, s, u }' "/proc/$p/smaps_rollup"
  done | awk -v label="$label" -v load="$(cut -d' ' -f1 /proc/loadavg)" '
    { n++; rss += $2; pss += $3; if ($1 == "main") { mr = $2; mp = $3; mu = $4 } }
    END { printf "%-28s %5d %10.1f %10.1f %10.1f %10.1f %10.1f %6s\n", label, n, rss / 1024, pss / 1024, mr / 1024, mp / 1024, mu / 1024, load }'
}
printf "%-28s %5s %10s %10s %10s %10s %10s %6s\n" step procs tree_rss tree_pss main_rss main_pss main_private load
"$tarnwick" >/dev/null 2>&1 &
pid=$!
sleep "$settle"
kill -0 "$pid" 2>/dev/null || { echo "tarnwick ended early"; exit 1; }
measure "start, no document"
n=0
for file in "$@"; do
  n=$((n + 1))
  # A second launch hands its file to the running window and ends.
  timeout 30 "$tarnwick" "$file" >/dev/null 2>&1
  sleep "$step"
  measure "open $n: $(basename "$file")"
done
sleep "$settle"
measure "all $n open, settled"
window=$(xdotool search --pid "$pid" --onlyvisible --name Tarnwick | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null
for _ in $(seq 1 "$n"); do
  xdotool key --clearmodifiers ctrl+Tab
  sleep 0.3
done
sleep "$step"
measure "after switching tabs"
for closed in $(seq 1 "$n"); do
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --clearmodifiers ctrl+w
  sleep "$step"
  measure "closed $closed"
done
sleep "$settle"
measure "all closed, settled"
sleep 10
measure "all closed, 10 s later"
kill "$pid"
wait "$pid" 2>/dev/null
EOF
chmod +x "$work/run.sh"

home="$work/home"
mkdir -p "$home/run"
chmod 700 "$home/run"
echo "machine: $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo) GB; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "memory in MB; procs: the processes of the tree; load: the one-minute load when measured"
env -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/run" \
  TARNWICK_CLEAN_LAUNCH=1 QTWEBENGINE_DISABLE_SANDBOX=1 xvfb-run -a -s "-screen 0 1400x900x24" \
  "$work/run.sh" "$tarnwick" "$step" "$settle" "${order[@]}" 2>/dev/null
