#include "BenchPdf.h"
#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

// ":ocr 10-12" on the manual, end to end: three pages drawn at 1.5 (at most 1600 pixels wide) and
// recognised one after the other at the accurate level, until the Markdown is on the clipboard.
// The application state lives in a throwaway home, so the bench touches none of the user's files.
static void BM_OCRCommandOfThreePages(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  QTemporaryDir home;
  const QByteArray previousHome = qgetenv("HOME");
  const QByteArray previousData = qgetenv("XDG_DATA_HOME");
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  AppState::BackgroundWarmUp previousWarmUp = AppState::replaceBackgroundWarmUp([] {});
  {
    auto app = std::make_unique<AppState>();
    app->openTarget(benchPdf());
    const DocumentDriverPtr driver = app->documents->driver();
    if (!driver || !driver->pdfDocument()) {
      state.SkipWithError("the manual could not be opened");
    } else {
      PdfView view;
      view.resize(1180, 760);
      view.setDocument(*driver->pdfDocument());
      DocumentViewportController::shared().setPdfView(&view);
      qsizetype characters = 0;
      for (auto _ : state) {
        app->runOCRCommand("10-12");
        const QDeadlineTimer deadline(120000);
        while (!app->statusStore->current().startsWith("Copied") && !deadline.hasExpired()) {
          QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (!app->statusStore->current().startsWith("Copied")) {
          state.SkipWithError(app->statusStore->current().toStdString().c_str());
          break;
        }
        characters = QGuiApplication::clipboard()->text().size();
        app->statusStore->setCurrentText(QString());
      }
      state.counters["characters"] = double(characters);
      DocumentViewportController::shared().setPdfView(nullptr);
    }
  }
  AppState::replaceBackgroundWarmUp(std::move(previousWarmUp));
  qputenv("HOME", previousHome);
  qputenv("XDG_DATA_HOME", previousData);
}
BENCHMARK(BM_OCRCommandOfThreePages)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(2);
