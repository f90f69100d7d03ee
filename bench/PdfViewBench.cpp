#include "BenchPdf.h"
#include "platform/pdf/PdfDarkRendering.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// What the view needs before it can lay out a document: opening it and every page's size.
static void BM_PdfOpenAndPageSizes(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const QString path = benchPdf();
  int pages = 0;
  for (auto _ : state) {
    auto document = PdfDocument::open(path);
    if (!document) {
      state.SkipWithError(document.error().message.toUtf8().constData());
      return;
    }
    pages = document->pageCount();
    double height = 0;
    for (int i = 0; i < pages; ++i) height += document->pageSize(i).value_or(QSizeF()).height();
    benchmark::DoNotOptimize(height);
  }
  state.counters["pages"] = pages;
}
BENCHMARK(BM_PdfOpenAndPageSizes)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first page drawn at the scale a wide window shows it: what stands between opening a
// file and seeing it.
static void BM_PdfOpenAndFirstPageRender(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const QString path = benchPdf();
  for (auto _ : state) {
    auto document = PdfDocument::open(path);
    if (!document) {
      state.SkipWithError(document.error().message.toUtf8().constData());
      return;
    }
    auto page = document->page(0);
    auto image = page ? page->render(1.5) : Result<QImage>(fail(QStringLiteral("no page")));
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_PdfOpenAndFirstPageRender)->Unit(benchmark::kMillisecond)->Iterations(5);

// The dark look of one first-screen tile (the manual's first page at the scale a wide window
// shows it), which every tile of a dark window goes through before it is shown.
static void BM_PdfDarkTile(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  auto document = PdfDocument::open(benchPdf());
  auto page = document ? document->page(0) : Result<PdfPage>(fail(QStringLiteral("no page")));
  auto tile =
      page ? page->render(1.8, QRectF(0, 0, 1024 / 1.8, 1024 / 1.8)) : Result<QImage>(fail(QStringLiteral("no page")));
  if (!tile) {
    state.SkipWithError(tile.error().message.toUtf8().constData());
    return;
  }
  for (auto _ : state) {
    QImage dark = PdfDarkRendering::apply(*tile);
    benchmark::DoNotOptimize(dark);
  }
}
BENCHMARK(BM_PdfDarkTile)->Unit(benchmark::kMillisecond);

// The first screen's tile of a launch, dark, shared out in bands with 0 to 3 threads beside the
// drawing one: the manual's title page, just opened, its images decoded for a wider screen (as
// a launch has them decoded while its window is made). Wall time of the drawing alone.
static void BM_PdfFirstTileShared(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const int threads = int(state.range(0));
  QThreadPool helpers;
  helpers.setMaxThreadCount(std::max(1, threads));
  const PdfRenderSharing sharing{threads, [&helpers](std::function<void()> task) { helpers.start(std::move(task)); },
                                 [](QImage& rows) { rows = PdfDarkRendering::apply(std::move(rows)); }};
  for (auto _ : state) {
    auto document = PdfDocument::open(benchPdf());
    auto page = document ? document->page(0) : Result<PdfPage>(fail(QStringLiteral("no page")));
    if (!page || !page->decodeImages(2.3)) {
      state.SkipWithError("the first page cannot be read");
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    auto tile = page->render(1.804, QRectF(0, 0, 1024 / 1.804, 1024 / 1.804), nullptr, &sharing);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(tile);
    helpers.waitForDone();
  }
}
BENCHMARK(BM_PdfFirstTileShared)->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// From installing the document in a window-sized view to every tile of the first page drawn:
// what the reader waits for after opening a file.
static void BM_PdfViewFirstPageOnScreen(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const QString path = benchPdf();
  for (auto _ : state) {
    auto document = PdfDocument::open(path);
    if (!document) {
      state.SkipWithError(document.error().message.toUtf8().constData());
      return;
    }
    PdfView view;
    view.resize(1180, 760);
    view.show();
    view.setAutoScales(true);
    QEventLoop loop;
    QObject::connect(&view, &PdfView::renderingFinished, &loop, &QEventLoop::quit);
    view.setDocument(*document);
    if (!view.isRenderingComplete()) loop.exec();
  }
}
BENCHMARK(BM_PdfViewFirstPageOnScreen)->Unit(benchmark::kMillisecond)->Iterations(5);

// One wheel's worth of scrolling through the manual, painted at once: the main thread's whole
// cost of a scroll step. Tiles are asked for but never waited on, so this stays flat however
// slow the pages are to draw.
static void BM_PdfViewScrollStep(benchmark::State& state) {
  const QString path = benchPdf();
  auto document = QFileInfo::exists(path) ? PdfDocument::open(path) : Result<PdfDocument>(fail(QStringLiteral("")));
  if (!document) {
    state.SkipWithError("octave.pdf is missing: install the Debian package octave-doc");
    return;
  }
  PdfView view;
  view.resize(1180, 760);
  view.show();
  view.setAutoScales(true);
  view.setDocument(*document);
  double y = 0;
  for (auto _ : state) {
    y += 120;
    if (y > view.documentSize().height() - 800) y = 0;
    view.setScrollPosition(QPointF(view.scrollPosition().x(), y));
    view.viewport()->repaint();
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_PdfViewScrollStep)->Unit(benchmark::kMicrosecond);
