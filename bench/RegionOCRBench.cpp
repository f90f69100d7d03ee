#include "BenchBusyLoops.h"
#include "BenchPdf.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/RegionOCRService.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <optional>

// Reading the text of a dragged region: 400 by 200 points of the manual's densest page drawn at
// four pixels a point, 1600 by 800 pixels, the largest picture the region actions hand over.
namespace {
class RegionBenchViewport : public DocumentViewportController {};

std::optional<QImage> denseRegionImage(benchmark::State& state) {
  const auto page = benchDensePage(state);
  if (!page) return std::nullopt;
  PdfView view;
  view.resize(1180, 760);
  view.setDocument(page->document);
  RegionBenchViewport controller;
  controller.setPdfView(&view);
  const QSizeF size = view.pageSize(page->index);
  const QRectF region(std::max(0.0, size.width() / 2 - 200), std::max(0.0, size.height() / 2 - 100), 400, 200);
  auto image = controller.renderRegionImage(VisualRegionSelection{page->index, region, {}}, 4, 1600);
  if (!image) state.SkipWithError("the region could not be drawn");
  return image;
}

// Runs `iterations`' worth of recognitions of the picture, reporting its size and the text's length.
void recognizeDenseRegion(benchmark::State& state, const QImage& image) {
  qsizetype characters = 0;
  for (auto _ : state) {
    auto reading = RegionOCRService::recognizeText(image, TextRecognizer::Level::accurate, true, {"en-US"});
    const Result<QString> text = QCoro::waitFor(reading);
    if (!text) {
      state.SkipWithError(text.error().message.toStdString().c_str());
      return;
    }
    characters = text->size();
    benchmark::DoNotOptimize(characters);
  }
  state.counters["width"] = image.width();
  state.counters["height"] = image.height();
  state.counters["characters"] = double(characters);
}

}  // namespace

static void BM_RegionOCROfADenseRegion(benchmark::State& state) {
  const auto image = denseRegionImage(state);
  if (image) recognizeDenseRegion(state, *image);
}
BENCHMARK(BM_RegionOCROfADenseRegion)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly();

// The same region read while eight busy loops hold the machine's cores: the recogniser's own
// threads must not wait in spins against them (a region took minutes so; goal: within 15 s).
static void BM_RegionOCRWhileEightProcessesAreBusy(benchmark::State& state) {
  const auto image = denseRegionImage(state);
  if (!image) return;
  const BenchBusyLoops busy(8);
  state.counters["busyProcesses"] = busy.running();
  recognizeDenseRegion(state, *image);
}
BENCHMARK(BM_RegionOCRWhileEightProcessesAreBusy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
