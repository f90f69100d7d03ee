/*
 * Turns words and sentences into vectors and compares them. A sentence goes through
 * contentLemmas(), each lemma through wordVector(), and the sum is divided by the number of
 * lemmas; cosine() then scores two such vectors. The hashed variant keeps no table of vectors: the
 * tagger supplies lemmas and a hash places each one.
 */
#include "platform/language/Embedding.h"

#include <cmath>

std::optional<QList<float>> Embedding::sentenceVector(const QString& sentence) const {
  if (!isAvailable()) return std::nullopt;
  const QList<QString> lemmas = contentLemmas(sentence);
  if (lemmas.isEmpty()) return std::nullopt;
  QList<float> sum(dimension(), 0.0f);
  for (const QString& lemma : lemmas) {
    const auto vector = wordVector(lemma);
    if (!vector) continue;
    for (int d = 0; d < dimension(); ++d) sum[d] += (*vector)[d];
  }
  // The divisor counts every lemma, even one skipped for want of a vector. Only the length depends
  // on it, and cosine() ignores length.
  for (float& value : sum) value /= float(lemmas.size());
  return sum;
}

double Embedding::cosine(const QList<float>& a, const QList<float>& b) {
  if (a.size() != b.size()) return 0;
  double dot = 0, normA = 0, normB = 0;
  for (qsizetype i = 0; i < a.size(); ++i) {
    dot += double(a[i]) * b[i];
    normA += double(a[i]) * a[i];
    normB += double(b[i]) * b[i];
  }
  if (normA == 0 || normB == 0) return 0;
  return dot / (std::sqrt(normA) * std::sqrt(normB));
}

const Embedding& Embedding::shared() {
  static const HashedLemmaEmbedding instance(WordNet::shared());
  return instance;
}

// available_ is declared before tagger_, so the pointer is tested before it is moved from.
HashedLemmaEmbedding::HashedLemmaEmbedding(std::shared_ptr<const WordNet> wordNet)
    : available_(wordNet != nullptr), tagger_(std::move(wordNet)) {}

QList<float> HashedLemmaEmbedding::vectorOfLemma(const QString& lemma) {
  // FNV-1a: stable across runs and processes, unlike qHash with its random seed.
  quint64 hash = 14695981039346656037ull;
  for (const char byte : lemma.toUtf8()) {
    hash ^= quint8(byte);
    hash *= 1099511628211ull;
  }
  QList<float> vector(dimensions, 0.0f);
  // The low 9 bits pick the slot (512 = 2^9) and the top bit picks the sign, so the two come from
  // separate bits.
  vector[int(hash % dimensions)] = (hash >> 63) ? -1.0f : 1.0f;
  return vector;
}

std::optional<QList<float>> HashedLemmaEmbedding::wordVector(QStringView word) const {
  if (!available_ || word.trimmed().isEmpty()) return std::nullopt;
  return vectorOfLemma(tagger_.lemma(word.trimmed()));
}

QList<QString> HashedLemmaEmbedding::contentLemmas(const QString& sentence) const {
  QList<QString> lemmas;
  for (const TaggedToken& token : tagger_.tag(sentence, TagOptions{true, true, false})) {
    // Auxiliaries ("is", "can") are verbs, but they say nothing about what a sentence is about.
    if (LexicalTagger::closedClassOf(token.lemma)) continue;
    if (isOpenClass(*token.lexicalClass) || token.lexicalClass == LexicalClass::number) lemmas.append(token.lemma);
  }
  return lemmas;
}
