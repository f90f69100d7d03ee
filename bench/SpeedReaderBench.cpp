#include "BenchPdf.h"
#include "app/state/UIStore.h"
#include "documents/text/PDFDriver.h"
#include "documents/text/PageTextExtractor.h"
#include "speed_reader/PhraseGrouping.h"
#include "speed_reader/SpeedReadWord.h"
#include "speed_reader/SpeedReaderSession.h"
#include "speed_reader/SpeedReaderStore.h"
#include "speed_reader/views/SpeedReaderWordStage.h"

#include <QImage>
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

// A shown session over every page of the manual in auto mode (phrase grouping), on a clock that
// moves only when told, its display units derived once before the measurement.
struct ManualSession {
  ManualClock clock;
  SpeedReaderStore store;
  UIStore ui;
  std::unique_ptr<SpeedReaderSession> session;

  explicit ManualSession(const QStringList& pages) {
    store.setWords(sessionUnits(pages));
    store.setAutoMode(true);
    SpeedReaderSessionRuntime runtime;
    runtime.speedReader = &store;
    runtime.ui = &ui;
    session = std::make_unique<SpeedReaderSession>(runtime, clock);
    session->appear();
    benchmark::DoNotOptimize(session->displayUnits().size());
  }
};

ManualSession* manualSession(benchmark::State& state) {
  if (!benchPdfPresent(state)) return nullptr;
  const auto& pages = manualPagesIfInstalled();
  if (!pages) {
    state.SkipWithError("the page texts could not be extracted");
    return nullptr;
  }
  static ManualSession session(*pages);
  return &session;
}

// The stage as the card shows it: 1000 wide, on the session's unit in the middle of the manual.
void paintStage(SpeedReaderWordStage& stage, QImage& canvas) {
  canvas.fill(Qt::transparent);
  stage.render(&canvas);
}

}  // namespace

// One tick of a playing session that is not yet due: a comparison, no units derived.
static void BM_SpeedReaderTickNotDue(benchmark::State& state) {
  ManualSession* manual = manualSession(state);
  if (!manual) return;
  SpeedReaderSession& session = *manual->session;
  session.restartSession();
  session.togglePlayback();
  const Clock::TimePoint now = manual->clock.now();
  for (auto _ : state) session.handleTick(now);
  state.counters["index"] = session.index();
}
BENCHMARK(BM_SpeedReaderTickNotDue);

// One tick that moves on to the next unit (the grouped units read from the cache).
static void BM_SpeedReaderTickAdvance(benchmark::State& state) {
  ManualSession* manual = manualSession(state);
  if (!manual) return;
  SpeedReaderSession& session = *manual->session;
  session.restartSession();
  session.togglePlayback();
  const Clock::TimePoint later = manual->clock.now() + std::chrono::hours(24);
  for (auto _ : state) {
    session.handleTick(later);
    if (session.completed()) {
      state.PauseTiming();
      session.restartSession();
      session.togglePlayback();
      state.ResumeTiming();
    }
  }
  state.counters["units"] = double(session.displayUnits().size());
}
BENCHMARK(BM_SpeedReaderTickAdvance);

// One paint of the stage with its column sizes kept: the shown unit's row and its neighbours.
static void BM_SpeedReaderStagePaint(benchmark::State& state) {
  ManualSession* manual = manualSession(state);
  if (!manual) return;
  manual->session->step(int(manual->session->displayUnits().size() / 2));
  SpeedReaderWordStage stage(manual->session.get(), &manual->store, &manual->ui);
  stage.resize(1000, 200);
  QImage canvas(stage.size(), QImage::Format_ARGB32_Premultiplied);
  paintStage(stage, canvas);
  for (auto _ : state) paintStage(stage, canvas);
}
BENCHMARK(BM_SpeedReaderStagePaint)->Unit(benchmark::kMicrosecond);

// The same paint measuring the column sizes anew, over every word of the manual, as each paint
// would without the stage's cache.
static void BM_SpeedReaderStagePaintUncached(benchmark::State& state) {
  ManualSession* manual = manualSession(state);
  if (!manual) return;
  manual->session->step(int(manual->session->displayUnits().size() / 2));
  QImage canvas(QSize(1000, 200), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    SpeedReaderWordStage stage(manual->session.get(), &manual->store, &manual->ui);
    stage.resize(1000, 200);
    paintStage(stage, canvas);
  }
}
BENCHMARK(BM_SpeedReaderStagePaintUncached)->Unit(benchmark::kMillisecond);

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
