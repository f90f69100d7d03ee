#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// A trigram model of the words of one document, for the live recogniser to weigh beside its
// general model: a speaker who talks about the open document uses its words. Estimated with
// interpolated Kneser-Ney smoothing and written in the ARPA text form the recogniser reads.
// Words are lower case, as the recogniser's dictionary spells them. Pure; any thread.
class DocumentLanguageModel {
 public:
  static constexpr int order = 3;
  static inline const QString sentenceStart = QStringLiteral("<s>");
  static inline const QString sentenceEnd = QStringLiteral("</s>");

  // The sentences of one page as a speaker says them: the narrator's speech normaliser first
  // (numbers in words, markup and symbols gone), then cut at sentence ends and line breaks into
  // lower-case words (letters and inner apostrophes; "forty-two" is two words).
  static QList<QStringList> spokenSentences(const QString& pageText);

  // Counts the sentences' n-grams and estimates the model. Trigrams seen only once are left out
  // when `pruneSingletonTrigrams` (the back-off weights take up their share), which keeps the
  // model of a long book small enough to load in a second.
  static DocumentLanguageModel build(const QList<QStringList>& sentences, bool pruneSingletonTrigrams = false);

  // How many n-grams of each order (1-3) the model holds; unigrams include <s> and </s>.
  qsizetype count(int n) const;
  // How often the n-gram (one to three words) was seen in the text; 0 for one never seen.
  std::uint32_t occurrences(const QStringList& words) const;
  // The model's log10 probabilities and back-off weights as the ARPA file holds them; none for
  // an n-gram it does not hold. A back-off weight is 0 (a factor of 1) where none is written.
  std::optional<double> log10Probability(const QStringList& words) const;
  std::optional<double> log10BackOff(const QStringList& words) const;
  // log10 P(word | history), backing off as the recogniser does. History: up to two words.
  double log10Score(const QStringList& history, const QString& word) const;

  // The model as an ARPA file.
  QByteArray arpa() const;

 private:
  struct Entry {
    std::uint32_t count = 0;  // as seen in the text
    double log10Probability = 0;
    std::optional<double> log10BackOff;
  };
  using Key = std::uint64_t;
  static Key key(std::uint32_t a, std::uint32_t b = noWord, std::uint32_t c = noWord);
  std::optional<Key> keyOf(const QStringList& words) const;
  const Entry* entry(const QStringList& words) const;
  static constexpr std::uint32_t noWord = (1u << 21) - 1;

  QStringList words_;  // by id
  QHash<QString, std::uint32_t> ids_;
  std::vector<Entry> unigrams_;  // by id
  std::unordered_map<Key, Entry> bigrams_, trigrams_;
};
