#include "BenchPdf.h"
#include "app/SourceTextHeuristics.h"
#include "assistant/records/AgentWalkthroughStep.h"

#include <QStringList>

#include <algorithm>

#include <benchmark/benchmark.h>

// What a walkthrough step costs on the main thread before it is shown, over the densest page of
// the manual's first 300: its anchor's quote matched to the page's best sentence when it is not
// there verbatim, and the fallback's scoring of the page's sentences against the step's keywords.
// Run: build/bin/tarnwick_bench --benchmark_filter=SourceText
namespace {

// A quote made of the page's words in another order, so that no sentence holds it verbatim and
// every sentence is scored.
QString scrambledQuote(const QString& pageText) {
  QStringList words = pageText.simplified().split(u' ', Qt::SkipEmptyParts).mid(0, 24);
  std::reverse(words.begin(), words.end());
  return words.join(u' ');
}

void BM_SourceTextBestMatchingSentence(benchmark::State& state) {
  const std::optional<DensePage> page = benchDensePage(state);
  if (!page) return;
  const QString quote = scrambledQuote(page->text.text);
  bool found = false;
  for (auto _ : state) {
    const auto match = SourceTextHeuristics::bestMatchingSentence(quote, page->text.text);
    found = match.has_value();
    benchmark::DoNotOptimize(found);
  }
  state.counters["characters"] = double(page->text.text.size());
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_SourceTextBestMatchingSentence)->Unit(benchmark::kMicrosecond);

void BM_SourceTextTourFallbackScoring(benchmark::State& state) {
  const std::optional<DensePage> page = benchDensePage(state);
  if (!page) return;
  AgentWalkthroughStep step;
  step.title = QStringLiteral("How functions return values");
  step.say = scrambledQuote(page->text.text);
  const QStringList keywords = SourceTextHeuristics::walkthroughStepKeywords(step);
  qsizetype labels = 0;
  for (auto _ : state) {
    labels = SourceTextHeuristics::tourFallbackLabels(page->text.text, keywords).size();
    benchmark::DoNotOptimize(labels);
  }
  state.counters["keywords"] = double(keywords.size());
  state.counters["labels"] = double(labels);
}
BENCHMARK(BM_SourceTextTourFallbackScoring)->Unit(benchmark::kMicrosecond);

}  // namespace
