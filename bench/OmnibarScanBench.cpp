#include "omnibar/OmnibarFolderScan.h"
#include "omnibar/OmnibarModel.h"

#include <benchmark/benchmark.h>

// The omnibar's folder walks as typing starts them, each on a worker: a wildcard path search over
// /usr/share/doc, stopped at its limit of 500, and the configured-folders search for a two-letter
// name over three folders (150 asked of each, 300 kept in all).
namespace {

void BM_OmnibarFindFilesHtmlInUsrShareDoc(benchmark::State& state) {
  qsizetype found = 0;
  for (auto _ : state) {
    const QStringList files =
        OmnibarFolderScan::findFiles(QStringLiteral("/usr/share/doc"), QStringLiteral("*.html"), 500);
    found = files.size();
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = double(found);
}
BENCHMARK(BM_OmnibarFindFilesHtmlInUsrShareDoc)->Unit(benchmark::kMillisecond);

void BM_OmnibarScanThreeFoldersForTwoLetters(benchmark::State& state) {
  const QStringList folders = {QStringLiteral("/usr/share/doc"), QStringLiteral("/usr/include"),
                               QStringLiteral("/usr/lib/python3")};
  qsizetype hits = 0;
  for (auto _ : state) {
    const QList<OmnibarFolderScan::ScanHit> found = OmnibarFolderScan::scanFolders(
        folders, QStringLiteral("io"), OmnibarModel::configuredFilesPerFolder, OmnibarModel::configuredHitLimit);
    hits = found.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_OmnibarScanThreeFoldersForTwoLetters)->Unit(benchmark::kMillisecond);

}  // namespace
