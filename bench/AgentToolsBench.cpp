#include "BenchPdf.h"
#include "assistant/AgentController.h"
#include "assistant/AgentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PDFDriver.h"
#include "progress/ProgressStore.h"

#include <QEventLoop>

#include <benchmark/benchmark.h>

#include <memory>

// The assistant's work on the main thread over the long manual, opened and indexed once: the
// document context written before the first request of a question, and the page finder's scan
// of every page (taken while the index is being built or finds nothing). TARNWICK_BENCH_PDF picks
// another file.
// Run: build/bin/tarnwick_bench --benchmark_filter=Agent
namespace {

struct IndexedManual {
  DocumentStore documents;
  ProgressStore progress;
};

// Opened and indexed on first use; null when the manual is missing or was not indexed.
IndexedManual* indexedManual() {
  static const std::unique_ptr<IndexedManual> manual = []() -> std::unique_ptr<IndexedManual> {
    auto driver = PDFDriver::open(benchPdf());
    if (!driver) return nullptr;
    auto opened = std::make_unique<IndexedManual>();
    QEventLoop loop;
    QObject::connect(&opened->documents, &DocumentStore::indexingFinished, &loop, &QEventLoop::quit);
    opened->documents.setCurrentDocumentSource(benchPdf());
    opened->documents.setDriver(*driver);
    if (opened->documents.searchIndexing()) loop.exec();
    if (opened->documents.searchIndex().pageCount() != (*driver)->pageCount()) return nullptr;
    // A reader some way into the book, with the pages they came through.
    opened->progress.recentPageHistory = {412, 413, 414, 380, 415, 416, 417, 418};
    return opened;
  }();
  return manual.get();
}

AgentRuntime manualRuntime(IndexedManual& manual) {
  AgentRuntime runtime;
  runtime.documents = &manual.documents;
  runtime.progress = &manual.progress;
  runtime.viewport.currentPageNumber = [] { return std::optional<int>(418); };
  return runtime;
}

IndexedManual* manualOrSkip(benchmark::State& state) {
  if (!benchPdfPresent(state)) return nullptr;
  IndexedManual* manual = indexedManual();
  if (!manual) state.SkipWithError("the manual was not indexed");
  return manual;
}

void BM_AgentDocumentContextTwoWords(benchmark::State& state) {
  IndexedManual* manual = manualOrSkip(state);
  if (!manual) return;
  const AgentRuntime runtime = manualRuntime(*manual);
  qsizetype characters = 0;
  for (auto _ : state) {
    const QString context = AgentController::documentContext(QStringLiteral("matrix inverse"), 18000, runtime);
    characters = context.size();
    benchmark::DoNotOptimize(characters);
  }
  state.counters["characters"] = double(characters);
}

// The scan route over every page: four times as many matched terms, and the bonuses.
void BM_AgentFindPagesByScan(benchmark::State& state) {
  IndexedManual* manual = manualOrSkip(state);
  if (!manual) return;
  manual->documents.setSearchIndexing(true);
  const AgentRuntime runtime = manualRuntime(*manual);
  qsizetype pages = 0;
  for (auto _ : state) {
    const QString result = AgentController::runTool(QStringLiteral("find_pages"),
                                                    {{QStringLiteral("query"), QStringLiteral("eigenvalue")}}, runtime);
    pages = result.count(QStringLiteral("### Page "));
    benchmark::DoNotOptimize(pages);
  }
  manual->documents.setSearchIndexing(false);
  state.counters["pages_scanned"] = double(manual->documents.driver()->pageCount());
  state.counters["pages_answered"] = double(pages);
}

// The same tool by the index route, for comparison.
void BM_AgentFindPagesByIndex(benchmark::State& state) {
  IndexedManual* manual = manualOrSkip(state);
  if (!manual) return;
  const AgentRuntime runtime = manualRuntime(*manual);
  for (auto _ : state) {
    const QString result = AgentController::runTool(QStringLiteral("find_pages"),
                                                    {{QStringLiteral("query"), QStringLiteral("eigenvalue")}}, runtime);
    benchmark::DoNotOptimize(result.size());
  }
}

}  // namespace

BENCHMARK(BM_AgentDocumentContextTwoWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentFindPagesByScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgentFindPagesByIndex)->Unit(benchmark::kMillisecond);
