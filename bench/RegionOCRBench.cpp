#include "BenchPdf.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/RegionOCRService.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

// Reading the text of a dragged region: 400 by 200 points of the manual's densest page drawn at
// four pixels a point, 1600 by 800 pixels, the largest picture the region actions hand over.
namespace {
class RegionBenchViewport : public DocumentViewportController {};
}  // namespace

static void BM_RegionOCROfADenseRegion(benchmark::State& state) {
  const auto page = benchDensePage(state);
  if (!page) return;
  PdfView view;
  view.resize(1180, 760);
  view.setDocument(page->document);
  RegionBenchViewport controller;
  controller.setPdfView(&view);
  const QSizeF size = view.pageSize(page->index);
  const QRectF region(std::max(0.0, size.width() / 2 - 200), std::max(0.0, size.height() / 2 - 100), 400, 200);
  const auto image = controller.renderRegionImage(VisualRegionSelection{page->index, region, {}}, 4, 1600);
  if (!image) {
    state.SkipWithError("the region could not be drawn");
    return;
  }
  qsizetype characters = 0;
  for (auto _ : state) {
    auto reading = RegionOCRService::recognizeText(*image, TextRecognizer::Level::accurate, true, {"en-US"});
    const Result<QString> text = QCoro::waitFor(reading);
    if (!text) {
      state.SkipWithError(text.error().message.toStdString().c_str());
      return;
    }
    characters = text->size();
    benchmark::DoNotOptimize(characters);
  }
  state.counters["width"] = image->width();
  state.counters["height"] = image->height();
  state.counters["characters"] = double(characters);
}
BENCHMARK(BM_RegionOCROfADenseRegion)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly();
