/*
 * Times the language analysis of one page of English text: tagging, name finding, page signals and
 * the choice of a sentence, plus the loading of the WordNet tables. The text benchmarks fetch the
 * same page before their loop and skip with an error when it is empty, so file reading stays out
 * of the timings. The WordNet benchmark needs no page and measures heap growth as well as time.
 */
#include "BenchMemory.h"
#include "documents/text/BestGroundingSentence.h"
#include "documents/text/PageSignals.h"
#include "platform/language/NameTagger.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

// A real page of English prose: the first 3000 characters of the GPL's preamble and terms.
QString realPage() {
  QFile file(QStringLiteral("/usr/share/common-licenses/GPL-3"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Reads at most 12000 bytes and keeps up to 3000 characters from index 9000; a text of 9000
  // characters or fewer gives an empty page, which callers treat as not installed.
  return QString::fromUtf8(file.read(12000)).mid(9000, 3000);
}

}  // namespace

static void BM_LexicalTagPage(benchmark::State& state) {
  const QString page = realPage();
  if (page.isEmpty()) return state.SkipWithError("GPL-3 text not installed");
  const LexicalTagger tagger;
  for (auto _ : state) benchmark::DoNotOptimize(tagger.tag(page).size());
  // QString holds two-byte UTF-16 units, so a 3000-character page counts as 6000 bytes per
  // iteration.
  state.SetBytesProcessed(state.iterations() * page.size() * 2);
}
BENCHMARK(BM_LexicalTagPage)->Unit(benchmark::kMicrosecond);

static void BM_NameTagPage(benchmark::State& state) {
  const QString page = realPage();
  if (page.isEmpty()) return state.SkipWithError("GPL-3 text not installed");
  const NameTagger tagger;
  for (auto _ : state) benchmark::DoNotOptimize(tagger.names(page).size());
}
BENCHMARK(BM_NameTagPage)->Unit(benchmark::kMicrosecond);

static void BM_PageSignalsExtract(benchmark::State& state) {
  const QString page = realPage();
  if (page.isEmpty()) return state.SkipWithError("GPL-3 text not installed");
  for (auto _ : state) benchmark::DoNotOptimize(PageSignals::extract(page).keyNouns.size());
}
BENCHMARK(BM_PageSignalsExtract)->Unit(benchmark::kMicrosecond);

static void BM_CentralSentence(benchmark::State& state) {
  const QString page = realPage();
  if (page.isEmpty()) return state.SkipWithError("GPL-3 text not installed");
  // Split once before the loop, so only the choice among ready sentences is timed.
  const QStringList sentences = PageSignals::analyzeSentences(page).sentences;
  for (auto _ : state) benchmark::DoNotOptimize(PageSignals::centralSentence(sentences));
}
BENCHMARK(BM_CentralSentence)->Unit(benchmark::kMicrosecond);

static void BM_BestGroundingSentence(benchmark::State& state) {
  const QString page = realPage();
  if (page.isEmpty()) return state.SkipWithError("GPL-3 text not installed");
  const QString query = QStringLiteral("What must you do when you convey the source code of a covered work?");
  for (auto _ : state) benchmark::DoNotOptimize(bestGroundingSentence(page, query));
}
BENCHMARK(BM_BestGroundingSentence)->Unit(benchmark::kMicrosecond);

// Loading the WordNet tables once, as the first caller on a worker thread pays it.
// Also the heap the loaded tables hold (tables_mb).
static void BM_WordNetLoad(benchmark::State& state) {
  qint64 heldKiB = 0;
  for (auto _ : state) {
    const qint64 before = heapInUseKiB();
    const auto loaded = WordNet::load(WordNet::defaultDirectory());
    // Taken while the tables are still alive; they are freed when the iteration ends, so the loads
    // don't pile up.
    heldKiB = heapInUseKiB() - before;
    benchmark::DoNotOptimize(loaded.has_value());
  }
  // Reports the last iteration's growth: 2048 KiB shows as 2.
  state.counters["tables_mb"] = double(heldKiB) / 1024.0;
}
BENCHMARK(BM_WordNetLoad)->Unit(benchmark::kMillisecond)->Iterations(3);
