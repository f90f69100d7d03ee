#include "BenchWebView.h"
#include "documents/ReaderPage.h"

#include <benchmark/benchmark.h>

namespace {
// Marking the narrated word chunk after chunk in a long book (3000 paragraphs of 50 words,
// about 1.5 MB of text), timed inside the page. The first chunk scans the page; later ones
// reuse the word list.
void BM_ReadAlongChunkInLongBook(benchmark::State& state) {
  allowWebEngineAsRoot();
  QString body;
  for (int p = 0; p < 3000; ++p) {
    body += QStringLiteral("<p>");
    for (int w = 0; w < 50; ++w) body += QStringLiteral("word%1x%2 ").arg(p).arg(w);
    body += QStringLiteral("</p>");
  }
  WebDocumentContent content;
  content.html = readerHTMLPage(body);
  content.logicalPageCount = 300;
  DetachedViewport viewport;
  TarnwickWebDocumentView view(viewport);
  loadContent(view, content);
  evaluate(view, QStringLiteral("window.tarnwickShowKaraokeChunk('word1x1 word1x2', 0)"));  // the one scan

  int chunk = 2;
  for (auto _ : state) {
    const QString script = QStringLiteral(
                               "(function () { const t0 = performance.now();"
                               " window.tarnwickShowKaraokeChunk('word%1x1 word%1x2 word%1x3', 0.5);"
                               " return performance.now() - t0; })()")
                               .arg(chunk++ % 3000);
    state.SetIterationTime(evaluate(view, script).toDouble() / 1000.0);
  }
  state.counters["scans"] = evaluate(view, QStringLiteral("window.tarnwickKaraokeStats().scans")).toDouble();
}
BENCHMARK(BM_ReadAlongChunkInLongBook)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace
