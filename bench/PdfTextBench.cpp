#include "platform/pdf/PdfDocument.h"

#include <QFileInfo>

#include <benchmark/benchmark.h>

// The text of every page of a long manual, one thread, opening included: the same work as
// `mutool draw -F txt -o /dev/null FILE`, which is the yardstick. TARNWICK_BENCH_PDF picks
// another file.
static void BM_PdfWholeDocumentText(benchmark::State& state) {
  const QString path = qEnvironmentVariableIsSet("TARNWICK_BENCH_PDF")
                           ? qEnvironmentVariable("TARNWICK_BENCH_PDF")
                           : QStringLiteral("/usr/share/doc/octave/octave.pdf");
  if (!QFileInfo::exists(path)) {
    state.SkipWithError("octave.pdf is missing: install the Debian package octave-doc");
    return;
  }
  int pages = 0;
  for (auto _ : state) {
    auto document = PdfDocument::open(path);
    if (!document) {
      state.SkipWithError(document.error().message.toUtf8().constData());
      return;
    }
    pages = document->pageCount();
    qsizetype characters = 0;
    for (int i = 0; i < pages; ++i) characters += document->pageText(i).value_or(QString()).size();
    benchmark::DoNotOptimize(characters);
  }
  state.counters["pages"] = pages;
  state.counters["pages_per_s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PdfWholeDocumentText)->Unit(benchmark::kMillisecond)->Iterations(3);
