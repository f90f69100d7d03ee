#include "BenchPdf.h"
#include "app/AppState.h"
#include "base/Clock.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "progress/HeatmapStore.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/PassageThreadMarksOverlay.h"
#include "viewer/DocumentViewportController.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

// The margin marks redraw on every scroll: 100 threads on the page shown, their quotes located
// once already, so a redraw only converts rectangles, lays out and publishes. The
// manual in a window-sized view, the overlay over it as the root window lays it.
static void BM_ThreadMarksRefreshWithCachedAnchors(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  QTemporaryDir home;
  const QByteArray previousHome = qgetenv("HOME");
  const QByteArray previousData = qgetenv("XDG_DATA_HOME");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  AppState::BackgroundWarmUp previousWarmUp = AppState::replaceBackgroundWarmUp([] {});
  ManualClock clock;
  Clock::setShared(&clock);
  {
    auto app = std::make_unique<AppState>(clock, [](const QString&) {});
    app->openTarget(benchPdf());
    const DocumentDriverPtr driver = app->documents->driver();
    if (!driver || !driver->pdfDocument()) {
      state.SkipWithError("the manual could not be opened");
    } else {
      QWidget window;
      window.resize(1180, 760);
      auto* view = new PdfView(&window);
      view->setGeometry(window.rect());
      view->setDocument(*driver->pdfDocument());
      window.show();
      DocumentViewportController& viewport = DocumentViewportController::shared();
      viewport.setPdfView(view);
      // The manual's densest early page, shown, with 100 threads on runs of its words; the ones
      // below the window's foot are placed and skipped like any passage scrolled away.
      const std::optional<DensePage> dense = benchDensePage(state);
      const int page = dense ? dense->index : 40;
      viewport.goToPage(page);
      const QString documentId = app->documents->currentDocumentId();
      static const QRegularExpression space(QStringLiteral("\\s+"));
      const QStringList words = driver->text(page, page).split(space, Qt::SkipEmptyParts);
      int made = 0;
      for (int start = 0; start + 3 <= words.size() && made < 100; start += 3) {
        const QString quote = words.mid(start, 3).join(QLatin1Char(' '));
        clock.advance(std::chrono::milliseconds(1));
        if (app->passageThreadController->createThread(documentId, page, quote, *app->passageThreads)) ++made;
      }
      auto* marks =
          new PassageThreadMarksOverlay(*app->passageThreads, *app->passageThreadController, viewport, &window);
      marks->setGeometry(window.rect());
      marks->show();
      marks->refresh();
      const int located = marks->lookups();
      for (auto _ : state) marks->refresh();
      state.counters["threads"] = made;
      state.counters["drawn"] = marks->marks().size();
      state.counters["lookups during the loop"] = marks->lookups() - located;
      viewport.setPdfView(nullptr);
    }
    app.reset();
  }
  HeatmapStore::shared().executor().waitForDone();
  Clock::setShared(nullptr);
  AppState::replaceBackgroundWarmUp(std::move(previousWarmUp));
  qputenv("HOME", previousHome);
  qputenv("XDG_DATA_HOME", previousData);
}
BENCHMARK(BM_ThreadMarksRefreshWithCachedAnchors)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();
