#include "BenchPdf.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "speed_reader/PhraseGrouping.h"
#include "speed_reader/SpeedReadWord.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The extracted page texts of the long manual, read once for every benchmark here.
const std::optional<QStringList>& manualPagesIfInstalled() {
  static const std::optional<QStringList> pages = [] {
    auto driver = PDFDriver::open(benchPdf());
    if (!driver) return std::optional<QStringList>();
    QTemporaryDir cacheFolder;
    PageTextExtractor extractor;
    PageTextExtractor::Options options;
    options.cacheFolder = cacheFolder.path();
    auto extraction = extractor.extractPageTexts(QStringLiteral("bench"), *driver, options);
    return QCoro::waitFor(extraction);
  }();
  return pages;
}

// The units of a session over every page, as the controller makes them.
QList<SpeedReadWord> sessionUnits(const QStringList& pages) {
  QList<SpeedReadWord> units;
  int tokenCount = 0;
  for (qsizetype page = 0; page < pages.size(); ++page) {
    appendTokenUnits(pages[page], tokenCount, units);
    if (page + 1 < pages.size()) units.append(pageBoundaryMarker(tokenCount));
  }
  return units;
}

}  // namespace

// Tokenising every page of the manual and splitting each token around its focus letter.
static void BM_SpeedReaderUnits(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const auto& pages = manualPagesIfInstalled();
  if (!pages) return state.SkipWithError("the page texts could not be extracted");
  qsizetype units = 0;
  for (auto _ : state) {
    units = sessionUnits(*pages).size();
    benchmark::DoNotOptimize(units);
  }
  state.counters["pages"] = double(pages->size());
  state.counters["units"] = double(units);
}
BENCHMARK(BM_SpeedReaderUnits)->Unit(benchmark::kMillisecond);

// Phrase grouping of the same units with the language layer's tagger: what one session start
// costs once the grouped units are cached per session.
static void BM_SpeedReaderPhraseGrouping(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const auto& pages = manualPagesIfInstalled();
  if (!pages) return state.SkipWithError("the page texts could not be extracted");
  const QList<SpeedReadWord> units = sessionUnits(*pages);
  // WordNet loads on first use, outside the measurement.
  benchmark::DoNotOptimize(groupPhrases(units.mid(0, 1)).size());
  qsizetype phrases = 0;
  for (auto _ : state) {
    phrases = phraseUnits(units).size();
    benchmark::DoNotOptimize(phrases);
  }
  state.counters["units"] = double(units.size());
  state.counters["phrases"] = double(phrases);
}
BENCHMARK(BM_SpeedReaderPhraseGrouping)->Unit(benchmark::kMillisecond)->Iterations(3);
