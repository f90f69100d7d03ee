#include "BenchPdf.h"
#include "app/AppState.h"
#include "app/state/UIStore.h"
#include "base/Clock.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "viewer/DocumentViewportController.h"

#include <QSignalBlocker>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// The viewport refresh runs after every move of the document: with the labels unchanged (a
// scroll within a page, the common case) and on a page change (location stack, dwell, revisits,
// heatmap and tab saves scheduled), on the manual in a window-sized view. The application state
// lives in a throwaway home on a manual clock, so no timer of its fires during the loop.
namespace {
struct RefreshBenchSetup {
  explicit RefreshBenchSetup(benchmark::State& state) {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    Clock::setShared(&clock);
    app = std::make_unique<AppState>(clock, [](const QString&) {});
    app->openTarget(benchPdf());
    const DocumentDriverPtr driver = app->documents->driver();
    if (!driver || !driver->pdfDocument()) {
      state.SkipWithError("the manual could not be opened");
      return;
    }
    view.resize(1180, 760);
    view.show();
    view.setDocument(*driver->pdfDocument());
    DocumentViewportController::shared().setPdfView(&view);
    app->refreshViewportStatus();
    ready = true;
  }
  ~RefreshBenchSetup() {
    DocumentViewportController::shared().setPdfView(nullptr);
    app.reset();
    // The heatmap writes run on their own thread, into the throwaway home.
    HeatmapStore::shared().executor().waitForDone();
    Clock::setShared(nullptr);
    AppState::replaceBackgroundWarmUp(std::move(previousWarmUp));
    qputenv("HOME", previousHome);
    qputenv("XDG_DATA_HOME", previousData);
  }

  QTemporaryDir home;
  QByteArray previousHome = qgetenv("HOME");
  QByteArray previousData = qgetenv("XDG_DATA_HOME");
  AppState::BackgroundWarmUp previousWarmUp = AppState::replaceBackgroundWarmUp([] {});
  ManualClock clock;
  std::unique_ptr<AppState> app;
  PdfView view;
  bool ready = false;
};
}  // namespace

static void BM_ViewportRefreshWithUnchangedLabels(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  RefreshBenchSetup setup(state);
  if (!setup.ready) return;
  DocumentViewportController::shared().goToPage(500);
  setup.app->refreshViewportStatus();
  for (auto _ : state) setup.app->refreshViewportStatus();
  state.counters["page"] = DocumentViewportController::shared().currentPageNumber().value_or(0);
}
BENCHMARK(BM_ViewportRefreshWithUnchangedLabels)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

static void BM_ViewportRefreshOnAPageChange(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  RefreshBenchSetup setup(state);
  if (!setup.ready) return;
  int page = 500;
  for (auto _ : state) {
    state.PauseTiming();
    // A second of reading on each page, so every change closes a credited dwell; the viewer's
    // own notice is held back so that the timed refresh is the one that sees the change.
    setup.clock.advance(std::chrono::seconds(1));
    page = page == 500 ? 501 : 500;
    {
      const QSignalBlocker quiet(&DocumentViewportController::shared());
      DocumentViewportController::shared().goToPage(page);
    }
    state.ResumeTiming();
    setup.app->refreshViewportStatus();
  }
  state.counters["stack"] = double(setup.app->previousLocations().size());
}
BENCHMARK(BM_ViewportRefreshOnAPageChange)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

// One 1/30 s tick of auto-scroll through the manual at 1 page a minute: the step down the page,
// the viewer's throttled notice and, every few ticks, the refresh it runs. The store mirrors the
// scroll through the state's handler. Restarted from the top, untimed, if it ever reaches the end.
static void BM_AutoScrollTick(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  RefreshBenchSetup setup(state);
  if (!setup.ready) return;
  DocumentViewportController& viewport = DocumentViewportController::shared();
  viewport.goToPage(500);
  setup.app->openAutoScroll(1.0);
  if (!viewport.isAutoScrolling()) {
    state.SkipWithError("auto-scroll did not start");
    return;
  }
  const int firstPage = viewport.currentPageNumber().value_or(0);
  for (auto _ : state) {
    setup.clock.advance(DocumentViewportController::autoScrollTickInterval);
    if (!viewport.isAutoScrolling()) {
      state.PauseTiming();
      viewport.goToPage(500);
      setup.app->openAutoScroll(1.0);
      state.ResumeTiming();
    }
  }
  state.counters["pages"] = viewport.currentPageNumber().value_or(0) - firstPage;
}
BENCHMARK(BM_AutoScrollTick)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();
