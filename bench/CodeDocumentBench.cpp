#include "documents/CodeDriver.h"
#include "documents/CodeHighlighter.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

CodeDriver::Source sourceFor(const QString& text) {
  return {.text = text, .title = QStringLiteral("argparse.py"), .extension = QStringLiteral("py")};
}

// A real, long source file: the standard library's argument parser (about 2600 lines).
QString realSource() {
  QFile file(QStringLiteral("/usr/lib/python3.11/argparse.py"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

// The code editor colours the whole text after every keystroke with these passes.
static void BM_ColourPythonFile(benchmark::State& state) {
  const QString source = realSource();
  if (source.isEmpty()) return state.SkipWithError("argparse.py not installed");
  for (auto _ : state) benchmark::DoNotOptimize(CodeHighlighter::roles(source, QStringLiteral("Python")).size());
  state.SetBytesProcessed(state.iterations() * source.size() * 2);
}
BENCHMARK(BM_ColourPythonFile)->Unit(benchmark::kMillisecond);

// Opening a source file: lines, pages, coloured page and the reader template.
static void BM_BuildCodeDriver(benchmark::State& state) {
  const QString source = realSource();
  if (source.isEmpty()) return state.SkipWithError("argparse.py not installed");
  for (auto _ : state) {
    const CodeDriver driver(sourceFor(source));
    benchmark::DoNotOptimize(driver.pageCount());
  }
}
BENCHMARK(BM_BuildCodeDriver)->Unit(benchmark::kMillisecond);

static void BM_RecallCandidatesWholeFile(benchmark::State& state) {
  const QString source = realSource();
  if (source.isEmpty()) return state.SkipWithError("argparse.py not installed");
  const CodeDriver driver(sourceFor(source));
  for (auto _ : state) benchmark::DoNotOptimize(driver.codeRecallCandidates(12, 0, driver.pageCount() - 1).size());
}
BENCHMARK(BM_RecallCandidatesWholeFile)->Unit(benchmark::kMicrosecond);
