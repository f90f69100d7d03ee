#include "live_core/VeskUnigramTokenizer.h"

#include <QSet>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// 30 000 distinct pieces of one to eight letters, a third of them word starts, with scores
// spread as a trained vocabulary's are; the same every run.
QList<VeskUnigramTokenizer::Payload::Piece> benchVocabulary() {
  std::mt19937 random(108);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> length(1, 8);
  std::uniform_real_distribution<float> score(-14.0f, -2.0f);
  QList<VeskUnigramTokenizer::Payload::Piece> pieces;
  QSet<QString> seen;
  while (pieces.size() < 30000) {
    QString piece = random() % 3 == 0 ? VeskUnigramTokenizer::wordBoundary : QString();
    for (int i = length(random); i > 0; --i) piece += QChar(letter(random));
    if (!seen.contains(piece)) {
      seen.insert(piece);
      pieces.append({piece, score(random)});
    }
  }
  return pieces;
}

// 10 000 characters of words of two to eleven letters, with a comma or an accented letter now and
// then, as a transcript reads.
QString benchText() {
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> letter('a', 'z');
  std::uniform_int_distribution<int> length(2, 11);
  QString text;
  while (text.size() < 10000) {
    for (int i = length(random); i > 0; --i) text += QChar(letter(random));
    if (random() % 17 == 0) text += QStringLiteral("\u00E9");
    text += random() % 9 == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
  }
  return text.first(10000);
}

void BM_UnigramEncodeTenThousandCharacters(benchmark::State& state) {
  const VeskUnigramTokenizer tokenizer(benchVocabulary(), QStringLiteral("<unk>"), QStringLiteral("</s>"));
  const QString text = benchText();
  qsizetype pieces = 0;
  for (auto _ : state) {
    const QStringList encoded = tokenizer.encode(text, true);
    pieces = encoded.size();
    benchmark::DoNotOptimize(encoded);
  }
  state.counters["pieces"] = double(pieces);
  state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_UnigramEncodeTenThousandCharacters)->Unit(benchmark::kMillisecond);

}  // namespace
