#include "BenchPdf.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"

#include <benchmark/benchmark.h>

#include <optional>

// The thread marks locate every visible quote after each scroll, and the assistant describes the
// viewport before each question: both on the densest page of the manual's first few hundred.
namespace {
class GeometryBenchViewport : public DocumentViewportController {};

}  // namespace

static void BM_SelectionsForQuoteOnADensePage(benchmark::State& state) {
  const auto page = benchDensePage(state);
  if (!page) return;
  // 200 characters from the middle of the page, so the quote is there once at least.
  const QString quote = page->text.text.mid(page->text.text.size() / 2, 200);
  qsizetype found = 0;
  for (auto _ : state) {
    found = DocumentViewportController::selectionsForQuote(quote, page->text, page->index).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["page"] = page->index + 1;
  state.counters["characters"] = double(page->text.text.size());
  state.counters["found"] = double(found);
}
BENCHMARK(BM_SelectionsForQuoteOnADensePage)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly();

// One snapshot of a window-sized view scrolled to that page, with no text anchors (the layout
// text's ask) and with 24.
static void BM_AgentViewportSnapshotOnADensePage(benchmark::State& state) {
  const auto page = benchDensePage(state);
  if (!page) return;
  PdfView view;
  view.resize(1180, 760);
  view.show();
  view.setAutoScales(true);
  view.setDocument(page->document);
  view.goToPage(page->index);
  GeometryBenchViewport controller;
  controller.setPdfView(&view);
  const int anchors = int(state.range(0));
  qsizetype regions = 0;
  for (auto _ : state) {
    const auto snapshot = controller.agentViewportSnapshot(anchors);
    regions = snapshot ? snapshot->regionAnchors.size() : 0;
    benchmark::DoNotOptimize(regions);
  }
  state.counters["page"] = page->index + 1;
  state.counters["regions"] = double(regions);
}
BENCHMARK(BM_AgentViewportSnapshotOnADensePage)
    ->Arg(0)
    ->Arg(24)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly();
