#include "BenchPdf.h"
#include "quiz/FastQuizEngine.h"
#include "quiz/engine/QuizController.h"

#include <algorithm>

#include <benchmark/benchmark.h>

namespace {

// Five consecutive pages of running prose: the manual's introduction (pages 23 to 27), or the
// last five of a shorter file. Flattened as :fastquiz hands them to the engine: line breaks and
// runs of white space made one space.
QString fastQuizBenchText(benchmark::State& state) {
  auto document = PdfDocument::open(benchPdf());
  if (!document) {
    state.SkipWithError(document.error().message.toUtf8().constData());
    return {};
  }
  const int first = std::max(0, std::min(22, document->pageCount() - 5));
  QStringList pages;
  for (int index = first; index < std::min(first + 5, document->pageCount()); ++index) {
    if (auto text = document->pageText(index)) pages << *text;
  }
  return QuizController::collapsedWhitespace(pages.join(QLatin1Char(' ')));
}

}  // namespace

// What :fastquiz asks of the engine on the main thread: the sentences and the ranked key terms.
static void BM_FastQuizSentencesAndKeyTerms(benchmark::State& state) {
  if (!benchPdfPresent(state)) return;
  const QString text = fastQuizBenchText(state);
  if (text.isEmpty()) return state.SkipWithError("the pages have no text");
  const FastQuizEngine engine;
  // WordNet loads on first use, outside the measurement.
  benchmark::DoNotOptimize(engine.keyTerms(QStringLiteral("A warm-up sentence about matrices.")).size());
  qsizetype sentences = 0;
  qsizetype terms = 0;
  for (auto _ : state) {
    sentences = FastQuizEngine::sentences(text).size();
    terms = engine.keyTerms(text).size();
    benchmark::DoNotOptimize(sentences);
    benchmark::DoNotOptimize(terms);
  }
  state.counters["characters"] = double(text.size());
  state.counters["sentences"] = double(sentences);
  state.counters["terms"] = double(terms);
}
BENCHMARK(BM_FastQuizSentencesAndKeyTerms)->Unit(benchmark::kMillisecond);
