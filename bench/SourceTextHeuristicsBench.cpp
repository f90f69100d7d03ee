#include "BenchPdf.h"
#include "app/SourceTextHeuristics.h"
#include "assistant/records/AgentWalkthroughStep.h"

#include <QRegularExpression>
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

// The words of the page's longest sentence (as the matcher splits them: at line breaks and at
// . ? ! ;), reversed: that sentence is the one found.
QString scrambledSentence(const QString& pageText) {
  static const QRegularExpression sentenceEnds(QStringLiteral("[\\n.?!;]"));
  QString longest;
  for (const QString& piece : pageText.split(sentenceEnds)) {
    if (piece.size() > longest.size()) longest = piece;
  }
  return scrambledQuote(longest);
}

// range(0): 0 for a quote no sentence matches well enough (every sentence scored, none kept), 1
// for one whose sentence is found and placed.
void BM_SourceTextBestMatchingSentence(benchmark::State& state) {
  const std::optional<DensePage> page = benchDensePage(state);
  if (!page) return;
  const QString quote = state.range(0) ? scrambledSentence(page->text.text) : scrambledQuote(page->text.text);
  qsizetype matched = 0;
  for (auto _ : state) {
    const auto match = SourceTextHeuristics::bestMatchingSentence(quote, page->text.text);
    matched = match ? match->matchedText.size() : 0;
    benchmark::DoNotOptimize(matched);
  }
  state.counters["characters"] = double(page->text.text.size());
  state.counters["matched"] = double(matched);
}
BENCHMARK(BM_SourceTextBestMatchingSentence)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
