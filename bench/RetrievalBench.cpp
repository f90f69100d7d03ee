#include "BenchMemory.h"
#include "BenchPdf.h"
#include "retrieval/DocumentSearchIndex.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <benchmark/benchmark.h>

// The index over a real book: the Octave manual from octave-doc (1158 pages) or the file
// TARNWICK_BENCH_PDF names, its page texts extracted by mutool.
// Run: build/bin/tarnwick_bench --benchmark_filter=Manual

namespace {

// One extraction: the text of every page, in order, or [] when the tool or the book is missing.
QStringList extractPages() {
  const QString manualPath = benchPdf();
  if (!QFile::exists(manualPath)) return {};
  QProcess mutool;
  mutool.start(QStringLiteral("mutool"), {"draw", "-F", "txt", "-o", "-", manualPath});
  if (!mutool.waitForFinished(120000) || mutool.exitStatus() != QProcess::NormalExit || mutool.exitCode() != 0) {
    return {};
  }
  // Pages end with a form feed; the text after the last one is empty.
  QStringList pages = QString::fromUtf8(mutool.readAllStandardOutput()).split(u'\f');
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  for (QString& page : pages) {
    if (page.startsWith(u'\n')) page.remove(0, 1);
    while (page.endsWith(u'\n')) page.chop(1);
  }
  return pages;
}

const QStringList& manualPageTexts() {
  static const QStringList pages = extractPages();
  return pages;
}

bool haveManual(benchmark::State& state) {
  if (!manualPageTexts().isEmpty()) return true;
  state.SkipWithError("needs the manual (octave-doc, or TARNWICK_BENCH_PDF) and mutool");
  return false;
}

}  // namespace

// What the index build is measured against: extracting the same page texts.
static void BM_ManualExtractPagesWithMutool(benchmark::State& state) {
  for (auto _ : state) {
    const QStringList pages = extractPages();
    if (pages.isEmpty()) {
      state.SkipWithError("needs the manual (octave-doc, or TARNWICK_BENCH_PDF) and mutool");
      break;
    }
    benchmark::DoNotOptimize(pages.size());
  }
}
BENCHMARK(BM_ManualExtractPagesWithMutool)->Unit(benchmark::kMillisecond)->Iterations(3);

// Also the heap the built index holds beyond the page texts it shares (index_mb).
static void BM_ManualBuildIndex(benchmark::State& state) {
  if (!haveManual(state)) return;
  qint64 heldKiB = 0;
  for (auto _ : state) {
    const qint64 before = heapInUseKiB();
    const DocumentSearchIndex index = DocumentSearchIndex::build(manualPageTexts(), {});
    heldKiB = heapInUseKiB() - before;
    benchmark::DoNotOptimize(index.pageCount());
  }
  state.counters["pages"] = double(manualPageTexts().size());
  state.counters["index_mb"] = double(heldKiB) / 1024.0;
}
BENCHMARK(BM_ManualBuildIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

// Two-word queries at the document search's limit of 80: common words, a phrase that occurs,
// rare words, and one word that is on no page.
static void BM_ManualSearchTwoWords(benchmark::State& state) {
  if (!haveManual(state)) return;
  static const DocumentSearchIndex index = DocumentSearchIndex::build(manualPageTexts(), {});
  static const char* const queries[] = {"matrix inverse", "sparse matrices", "function handle", "qzhess xyzzy"};
  const QString query = QString::fromLatin1(queries[state.range(0)]);
  qsizetype hits = 0;
  for (auto _ : state) {
    const auto results = index.search(query, 80);
    hits = results.size();
    benchmark::DoNotOptimize(hits);
  }
  state.SetLabel(query.toStdString());
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_ManualSearchTwoWords)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
