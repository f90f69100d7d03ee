/*
 * Compares ways of getting the text of a whole PDF: the engine page by page, the external mutool
 * command, the extractor with its cache emptied before each run, and the extractor answering from
 * a filled cache. The two extractor benchmarks check the reported source of each result, so a run
 * that took the other path is skipped with an error and not timed as if it were valid. Page counts
 * become rates through one shared helper.
 */
#include "BenchPdf.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextCache.h"
#include "documents/text/PageTextExtractor.h"
#include "platform/pdf/PdfDocument.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// Whole-document text of a long manual. The yardstick runs in the same process run:
// `mutool draw -F txt -o /dev/null FILE` (BM_MutoolDrawText). TARNWICK_BENCH_PDF picks another
// file.
namespace {
// Null means the benchmark must return at once; a failed open has already put its message into the
// state.
std::shared_ptr<PDFDriver> openBenchDriver(benchmark::State& state) {
  if (!benchPdfPresent(state)) return nullptr;
  auto driver = PDFDriver::open(benchPdf());
  if (!driver) {
    state.SkipWithError(driver.error().message.toUtf8().constData());
    return nullptr;
  }
  return *driver;
}

void countPages(benchmark::State& state, int pages) {
  state.counters["pages"] = pages;
  // Takes the pages of one iteration; the flag scales them by the iteration count: 800 pages in 3
  // iterations over 6 s give 400 per second.
  state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}
}  // namespace

// The engine alone, one thread, opening included.
static void BM_PdfWholeDocumentText(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  int pages = 0;
  for (auto _ : state) {
    // Opened anew in each iteration, so the opening counts towards the time.
    auto document = PdfDocument::open(benchPdf());
    if (!document) {
      state.SkipWithError(document.error().message.toUtf8().constData());
      return;
    }
    pages = document->pageCount();
    qsizetype characters = 0;
    // A page whose text can't be read adds zero characters and doesn't stop the run.
    for (int i = 0; i < pages; ++i) characters += document->pageText(i).value_or(QString()).size();
    benchmark::DoNotOptimize(characters);
  }
  countPages(state, pages);
}
BENCHMARK(BM_PdfWholeDocumentText)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_MutoolDrawText(benchmark::State& state) {
  const QString mutool = QStandardPaths::findExecutable(QStringLiteral("mutool"));
  if (mutool.isEmpty() || !QFileInfo::exists(benchPdf())) {
    state.SkipWithError("mutool or octave.pdf is missing (Debian packages mupdf-tools and octave-doc)");
    return;
  }
  for (auto _ : state) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(mutool, {QStringLiteral("draw"), QStringLiteral("-F"), QStringLiteral("txt"), QStringLiteral("-o"),
                           QStringLiteral("/dev/null"), benchPdf()});
    // -1 waits without a time limit. A process that failed to start also returns false here, so it
    // ends up in the same error.
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
      state.SkipWithError("mutool failed");
      return;
    }
  }
}
// The work happens in a child process, whose CPU time isn't counted for this thread, hence
// wall-clock time.
BENCHMARK(BM_MutoolDrawText)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// What opening a document costs before it is searchable: every page through the shared
// extractor, writing the cache included. Arg 0: one worker; 1: parallel workers.
static void BM_PageTextExtraction(benchmark::State& state) {
  const auto driver = openBenchDriver(state);
  if (!driver) return;
  QTemporaryDir cacheFolder;
  PageTextExtractor extractor;
  PageTextExtractor::Options options;
  options.allowParallel = state.range(0) != 0;
  options.cacheFolder = cacheFolder.path();
  // Must use the same folder and identifier as the extraction below, since this is the file
  // deleted after each iteration.
  const QString cacheFile = PageTextCache(cacheFolder.path()).filePath(QStringLiteral("bench"));
  for (auto _ : state) {
    const auto result = QCoro::waitFor(extractor.extractPageTextsWithSource(QStringLiteral("bench"), driver, options));
    if (!result || result->source == PageTextSource::cacheHit) {
      state.SkipWithError("the extraction was not made");
      return;
    }
    // The extraction has just written its cache; left in place, it would turn the next iteration
    // into a cache hit, which the check above rejects. The deletion itself is kept out of the
    // time.
    state.PauseTiming();
    QFile::remove(cacheFile);
    state.ResumeTiming();
  }
  state.counters["workers"] = options.allowParallel ? PageTextExtractor::parallelWorkerCount(driver->pageCount()) : 1;
  countPages(state, driver->pageCount());
}
// Wall-clock time, because the CPU time of the main thread would leave out what parallel workers
// do.
BENCHMARK(BM_PageTextExtraction)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The second open of the same unchanged file.
static void BM_PageTextCacheHit(benchmark::State& state) {
  const auto driver = openBenchDriver(state);
  if (!driver) return;
  QTemporaryDir cacheFolder;
  PageTextExtractor extractor;
  PageTextExtractor::Options options;
  options.cacheFolder = cacheFolder.path();
  // Fills the cache before timing starts. The loop repeats the call with the same identifier,
  // driver and options, so that it finds this entry.
  if (!QCoro::waitFor(extractor.extractPageTexts(QStringLiteral("bench"), driver, options))) {
    state.SkipWithError("the extraction failed");
    return;
  }
  for (auto _ : state) {
    const auto result = QCoro::waitFor(extractor.extractPageTextsWithSource(QStringLiteral("bench"), driver, options));
    // Guards the figure: one fresh extraction among the ten iterations would swamp the time of the
    // cache reads.
    if (!result || result->source != PageTextSource::cacheHit) {
      state.SkipWithError("the cache was not used");
      return;
    }
  }
  countPages(state, driver->pageCount());
}
BENCHMARK(BM_PageTextCacheHit)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
