#include "BenchCSV.h"
#include "editing/views/NativeCSVGridCanvas.h"

#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

// The CSV grid over Debian's release table repeated to 2 000 and to 200 000 rows (the argument),
// 1200 by 800 and scrolled to the middle of the table: painting must cost the same for both.
namespace {
struct CSVGridBenchView {
  explicit CSVGridBenchView(qsizetype rows) : session(openCSVBenchTable(rows)) {
    if (!session) return;
    grid = std::make_unique<NativeCSVGridCanvas>(session);
    grid->resize(1200, 800);
    grid->updateLayout();
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
    image = QImage(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  }
  void paint() {
    // The viewport's own paint event, as the window runs it.
    grid->viewport()->render(&image, {}, {}, QWidget::RenderFlags());
    benchmark::DoNotOptimize(image.constBits());
  }
  std::shared_ptr<DocumentEditingSession> session;
  std::unique_ptr<NativeCSVGridCanvas> grid;
  QImage image;
};

void BM_CSVGridPaintViewport(benchmark::State& state) {
  CSVGridBenchView view(state.range(0));
  if (!view.grid) return state.SkipWithError("distro-info-data is not installed");
  for (auto _ : state) view.paint();
  state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_CSVGridPaintViewport)->Arg(2'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// One arrow key in the middle of the table and the painting it asks for; Down and Up take turns
// so that the selection stays where it is.
void BM_CSVGridArrowKeyMove(benchmark::State& state) {
  CSVGridBenchView view(state.range(0));
  if (!view.grid) return state.SkipWithError("distro-info-data is not installed");
  const qint64 middle = view.session->rows().size() / 2;
  view.session->setSelectedRange(CSVCellRange{{middle, 1}, {middle, 1}});
  bool down = true;
  for (auto _ : state) {
    QKeyEvent key(QEvent::KeyPress, down ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    view.grid->performKeyCommand(key);
    view.paint();
    down = !down;
  }
  state.counters["rows"] = double(state.range(0));
}
BENCHMARK(BM_CSVGridArrowKeyMove)->Arg(2'000)->Arg(200'000)->Unit(benchmark::kMillisecond);
}  // namespace
