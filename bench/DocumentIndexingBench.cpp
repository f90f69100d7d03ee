#include "BenchPdf.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PDFDriver.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

// Opening a long manual until its search index is published through the document store: the
// file opened, page texts extracted (or read from the cache), headings inferred, the index
// built. TARNWICK_BENCH_PDF picks another file. The caches live in a temporary folder.
namespace {
// True when the index was published.
bool openUntilSearchable(DocumentStore& store) {
  auto driver = PDFDriver::open(benchPdf());
  if (!driver) return false;
  QEventLoop loop;
  QObject::connect(&store, &DocumentStore::indexingFinished, &loop, &QEventLoop::quit);
  store.setCurrentDocumentSource(benchPdf());
  store.setDriver(*driver);
  if (store.searchIndexing()) loop.exec();
  return store.searchIndex().pageCount() == (*driver)->pageCount();
}

void removeCaches(const QString& cacheHome) {
  QDir(cacheHome).removeRecursively();
  QDir().mkpath(cacheHome);
}

// Arg 0: cold (no cached page texts or outline); 1: warm (the file was opened before).
void BM_OpenToSearchable(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const bool warm = state.range(0) != 0;
  const QTemporaryDir cacheHome;
  const std::optional<QByteArray> previousCacheHome =
      qEnvironmentVariableIsSet("XDG_CACHE_HOME") ? std::optional(qgetenv("XDG_CACHE_HOME")) : std::nullopt;
  qputenv("XDG_CACHE_HOME", cacheHome.path().toUtf8());
  DocumentStore store;
  if (warm && !openUntilSearchable(store)) state.SkipWithError("the first open failed");
  for (auto _ : state) {
    if (!openUntilSearchable(store)) {
      state.SkipWithError("the index was not built");
      break;
    }
    state.PauseTiming();
    store.setDriver(nullptr);
    if (!warm) removeCaches(cacheHome.path());
    state.ResumeTiming();
  }
  store.setDriver(nullptr);
  if (previousCacheHome) {
    qputenv("XDG_CACHE_HOME", *previousCacheHome);
  } else {
    qunsetenv("XDG_CACHE_HOME");
  }
}
}  // namespace

BENCHMARK(BM_OpenToSearchable)
    ->ArgName("warm")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
