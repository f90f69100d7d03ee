#include "workspaces/QuickOpenLibrary.h"

#include <benchmark/benchmark.h>

#include <QDir>

// The library scan over /usr/share/doc (thousands of files, stopped at 5000), as the quick-open
// modal runs it off the main thread at every presentation, and the filter it runs on every redraw
// over that result with a two-token query.
namespace {
const QUrl docFolder = QUrl::fromLocalFile(QStringLiteral("/usr/share/doc"));

void BM_QuickOpenScanUsrShareDoc(benchmark::State& state) {
  qsizetype found = 0;
  for (auto _ : state) {
    const QList<QuickOpenDocument> documents = QuickOpenLibrary::scanLibraryFolders({docFolder});
    found = documents.size();
    benchmark::DoNotOptimize(documents);
  }
  state.counters["documents"] = double(found);
}
BENCHMARK(BM_QuickOpenScanUsrShareDoc)->Unit(benchmark::kMillisecond);

void BM_QuickOpenFilterTwoTokens(benchmark::State& state) {
  const QList<QuickOpenDocument> library = QuickOpenLibrary::scanLibraryFolders({docFolder});
  const QList<QuickOpenDocument> recent;
  qsizetype kept = 0;
  for (auto _ : state) {
    const QList<QuickOpenDocument> shown =
        QuickOpenLibrary::filteredDocuments(QuickOpenScope::all, QStringLiteral("python html"), recent, library);
    kept = shown.size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["scanned"] = double(library.size());
  state.counters["kept"] = double(kept);
}
BENCHMARK(BM_QuickOpenFilterTwoTokens)->Unit(benchmark::kMicrosecond);
}  // namespace
