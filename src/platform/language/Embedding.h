#pragma once

#include "platform/language/LexicalTagger.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// Word and sentence vectors for English text. An embedding may be unavailable (its tables are not
// installed); then it gives no vectors and callers take their fallback.
class Embedding {
 public:
  virtual ~Embedding() = default;

  virtual bool isAvailable() const = 0;
  virtual int dimension() const = 0;

  // The vector of one word; none when unavailable.
  virtual std::optional<QList<float>> wordVector(QStringView word) const = 0;

  // The mean of the vectors of a sentence's content words; none when unavailable or when the
  // sentence has no content word.
  std::optional<QList<float>> sentenceVector(const QString& sentence) const;

  // Cosine similarity of two vectors of equal size; 0 when either is all zeros.
  static double cosine(const QList<float>& a, const QList<float>& b);

  // The English embedding every caller shares, built on first use from the shared WordNet
  // (once, whichever thread asks first).
  static const Embedding& shared();

 protected:
  // The lemmas of the words that carry meaning: nouns, verbs, adjectives, adverbs, numbers.
  virtual QList<QString> contentLemmas(const QString& sentence) const = 0;
};

// Feature hashing of lower-cased lemmas: each lemma sets one of 512 dimensions to +1 or -1. Two
// sentences are similar when they share lemmas ("studies" and "study" count as one), which is
// what the central-sentence choice needs. Needs WordNet's lemma tables: unavailable without them.
class HashedLemmaEmbedding final : public Embedding {
 public:
  static constexpr int dimensions = 512;

  explicit HashedLemmaEmbedding(std::shared_ptr<const WordNet> wordNet);

  bool isAvailable() const override { return available_; }
  int dimension() const override { return dimensions; }
  std::optional<QList<float>> wordVector(QStringView word) const override;

 protected:
  QList<QString> contentLemmas(const QString& sentence) const override;

 private:
  static QList<float> vectorOfLemma(const QString& lemma);

  bool available_;
  LexicalTagger tagger_;
};
