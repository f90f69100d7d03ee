#include "BenchPdf.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "xray/XRayIndex.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The entity index of the long manual from its extracted page texts, on one thread. The
// yardstick is BM_PageTextExtraction/parallel:0 (PdfTextBench.cpp): getting those texts.
static void BM_XRayIndexBuild(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  auto driver = PDFDriver::open(benchPdf());
  if (!driver) return state.SkipWithError(driver.error().message.toUtf8().constData());
  QTemporaryDir cacheFolder;
  PageTextExtractor extractor;
  PageTextExtractor::Options options;
  options.cacheFolder = cacheFolder.path();
  const auto pages = QCoro::waitFor(extractor.extractPageTexts(QStringLiteral("bench"), *driver, options));
  if (!pages) return state.SkipWithError("the page texts could not be extracted");
  // WordNet loads on first use; a document opened later finds it loaded.
  benchmark::DoNotOptimize(XRayIndex::build({pages->front(), pages->front()}).size());

  qsizetype entries = 0;
  for (auto _ : state) {
    entries = XRayIndex::build(*pages).size();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["pages"] = double(pages->size());
  state.counters["entries"] = double(entries);
}
BENCHMARK(BM_XRayIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);
