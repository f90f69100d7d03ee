#include "progress/ProgressFigures.h"
#include "progress/views/ProgressHeatmapCanvas.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

// The heatmap of a 1158-page document (the length of octave-doc's manual) with every page timed,
// painted into an image as wide as the document map's heatmap (500 px, 35 columns). Budget: 4 ms
// a paint, in one pass, with no per-page objects kept.
namespace {
HeatmapGrid::Fields heatmapBenchFields(int width) {
  HeatmapGrid::Fields fields;
  fields.totalPages = 1158;
  fields.columns = HeatmapGrid::columnsForWidth(width);
  fields.currentPage = 600;
  for (int page = 1; page <= fields.totalPages; ++page) fields.pageTimings.insert(page, 5 + (page * 37) % 240);
  fields.maxTime = 244;
  return fields;
}

void BM_HeatmapPaintEveryTimedPage(benchmark::State& state) {
  const int width = 500;
  ProgressHeatmapCanvas canvas;
  canvas.updateFields(heatmapBenchFields(width), [](int) {});
  const int height = HeatmapGrid::heightFor(HeatmapGrid::rowsFor(1158, canvas.fields().columns));
  canvas.resize(width, height);
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::transparent);
    // The widget's own paint event, as the window runs it.
    canvas.render(&image, {}, {}, QWidget::RenderFlags());
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["pages"] = 1158;
}
BENCHMARK(BM_HeatmapPaintEveryTimedPage)->Unit(benchmark::kMillisecond);
}  // namespace
