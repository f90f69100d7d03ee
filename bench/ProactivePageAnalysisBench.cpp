#include "BenchPdf.h"
#include "documents/text/PDFDriver.h"
#include "platform/language/Embedding.h"
#include "progress/ProactiveTileStore.h"

#include <benchmark/benchmark.h>

// The question chips' analysis of one page after a page turn: the page's text read from the
// engine (not remembered), its cues and its central sentence, as the chip store's worker does.
// The densest of the manual's first 300 pages; the goal is under 20 ms, well inside the 400 ms
// wait before it. The shared embedding is loaded first, as the application's warm-up does.
static void BM_ProactivePageAnalysis(benchmark::State& state) {
  std::optional<DensePage> dense = benchDensePage(state);
  if (!dense) return;
  (void)Embedding::shared().isAvailable();
  qsizetype cues = 0;
  for (auto _ : state) {
    const QString text = PDFDriver::enginePageText(dense->document, dense->index);
    const PageSignals signalsFound = ProactiveTileStore::cuesOf(text);
    const std::optional<QString> central = ProactiveTileStore::centralSentenceOf(text);
    cues = signalsFound.keyNouns.size() + signalsFound.definitionTerms.size() + (central ? 1 : 0);
    benchmark::DoNotOptimize(cues);
  }
  state.counters["page"] = dense->index + 1;
  state.counters["characters"] = double(PDFDriver::enginePageText(dense->document, dense->index).size());
}
BENCHMARK(BM_ProactivePageAnalysis)->Unit(benchmark::kMillisecond);

// The same over a run of ordinary pages (every 25th page from 25 to 500), for the spread.
static void BM_ProactivePageAnalysisSpread(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  auto document = PdfDocument::open(benchPdf());
  if (!document) {
    state.SkipWithError(document.error().message.toUtf8().constData());
    return;
  }
  (void)Embedding::shared().isAvailable();
  int pages = 0;
  for (auto _ : state) {
    for (int index = 24; index < 500 && index < document->pageCount(); index += 25) {
      const QString text = PDFDriver::enginePageText(*document, index);
      benchmark::DoNotOptimize(ProactiveTileStore::cuesOf(text));
      benchmark::DoNotOptimize(ProactiveTileStore::centralSentenceOf(text));
      ++pages;
    }
  }
  // Seconds per page ("12m" reads 12 ms).
  state.counters["s_per_page"] =
      benchmark::Counter(double(pages), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ProactivePageAnalysisSpread)->Unit(benchmark::kMillisecond)->Iterations(3);
