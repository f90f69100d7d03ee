#include "BenchPdf.h"
#include "app/AppState.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The manual's driver with its page texts extracted, as it answers once the background
// extraction after the open is in; made once for the benchmarks here.
const std::shared_ptr<PDFDriver>& locatorManualDriver() {
  static const std::shared_ptr<PDFDriver> driver = []() -> std::shared_ptr<PDFDriver> {
    auto opened = PDFDriver::open(benchPdf());
    if (!opened) return nullptr;
    QTemporaryDir cacheFolder;
    PageTextExtractor extractor;
    PageTextExtractor::Options options;
    options.cacheFolder = cacheFolder.path();
    auto extraction = extractor.extractPageTexts(QStringLiteral("bench-locator"), *opened, options);
    const std::optional<QStringList> pages = QCoro::waitFor(extraction);
    if (!pages) return nullptr;
    (*opened)->setExtractedPageTexts(*pages);
    return *opened;
  }();
  return driver;
}

void runLocator(benchmark::State& state, const QString& selection, int currentPage, int expectedPage) {
  if (!benchPdfPresent(state)) return;
  const std::shared_ptr<PDFDriver>& driver = locatorManualDriver();
  if (!driver) return state.SkipWithError("the page texts could not be extracted");
  int page = 0;
  for (auto _ : state) {
    const auto located = AppState::locateSelectionInDocument(selection, currentPage, *driver, std::nullopt);
    page = located ? located->page : 0;
    benchmark::DoNotOptimize(page);
  }
  if (page != expectedPage) state.SkipWithError("the selection was not found where expected");
  state.counters["pages"] = double(driver->pageCount());
}

}  // namespace

// A phrase of page 200 that occurs once: every page is folded and searched.
static void BM_LocateSelectionExact(benchmark::State& state) {
  runLocator(state, QStringLiteral("so the body of the loop is always executed at least once"), 1, 200);
}
BENCHMARK(BM_LocateSelectionExact)->Unit(benchmark::kMillisecond);

// Words of page 200 with doubled spaces, as a selection across lines can come: the exact pass
// finds nothing anywhere, then the pattern pass works outwards from page 700.
static void BM_LocateSelectionPattern(benchmark::State& state) {
  runLocator(state, QStringLiteral("creates a  variable fib  that contains"), 700, 200);
}
BENCHMARK(BM_LocateSelectionPattern)->Unit(benchmark::kMillisecond);
