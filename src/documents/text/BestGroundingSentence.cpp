/*
 * Picks from a passage the one sentence that shares the most weighted words with a query. The
 * query is reduced to a table of lower-cased words and weights, the passage to sentences with
 * their lower-cased words, and each sentence is scored by looking its words up in that table. A
 * passage is split once at construction, so later queries cost only tagging and scoring.
 */
#include "documents/text/BestGroundingSentence.h"

#include "platform/language/Characters.h"
#include "platform/language/LexicalTagger.h"
#include "platform/language/Sentences.h"
#include "platform/language/Words.h"

#include <QHash>

namespace {

constexpr qsizetype minimumGroundingSentenceLength = 20;
constexpr qsizetype longestResult = 130;
constexpr int minimumScore = 2;

// Words that say nothing about what a query asks for.
bool isFunctionClass(LexicalClass lexicalClass) {
  switch (lexicalClass) {
    case LexicalClass::noun:
    case LexicalClass::verb:
    case LexicalClass::adjective:
    case LexicalClass::adverb:
    case LexicalClass::number: return false;
    // Any class not listed above counts as a function class, so its words get no weight.
    default: return true;
  }
}

}  // namespace

EnumerationStep collectSentence(TextRange range, const QString& text, QStringList& into) {
  const QString sentence = range.in(text).trimmed().toString();
  if (Characters::count(sentence) >= minimumGroundingSentenceLength) into.append(sentence);
  return EnumerationStep::proceed;
}

namespace {

// The query's words that count, with their weights; empty when none does.
QHash<QString, int> groundingWeights(const QString& query) {
  static const LexicalTagger tagger;
  QHash<QString, int> weights;
  for (const TaggedToken& token : tagger.tag(query, TagOptions{true, true, false})) {
    if (isFunctionClass(*token.lexicalClass)) continue;
    const bool isNumber = token.lexicalClass == LexicalClass::number;
    if (!isNumber && Characters::count(token.text) < 2) continue;
    const QString word = token.text.toLower();
    // A repeated query word keeps its highest weight instead of adding up.
    weights[word] = std::max(weights.value(word), isNumber ? 2 : 1);
  }
  return weights;
}

std::optional<QString> shortenedGrounding(const QString& sentence) {
  // The ellipsis comes on top of the limit, so a cut result has 131 characters.
  if (Characters::count(sentence) > longestResult) return Characters::leading(sentence, longestResult) + u'\u2026';
  return sentence;
}

}  // namespace

std::optional<QString> bestGroundingSentence(const QString& passage, const QString& query) {
  // A query without words that count needs no look at the passage.
  const QHash<QString, int> weights = groundingWeights(query);
  if (weights.isEmpty()) return std::nullopt;
  return GroundingPassage(passage).bestSentence(weights);
}

GroundingPassage::GroundingPassage(const QString& passage) {
  QStringList sentences;
  Sentences::enumerate(passage, [&](TextRange range) { return collectSentence(range, passage, sentences); });
  sentences_.reserve(sentences.size());
  for (const QString& sentence : sentences) {
    QStringList words;
    // Lower-cased like the query's words, because the lookup in the weights is exact.
    for (const WordToken& word : Words::words(sentence)) words << word.text.toLower();
    sentences_.append({sentence, words});
  }
}

std::optional<QString> GroundingPassage::bestSentence(const QString& query) const {
  return bestSentence(groundingWeights(query));
}

std::optional<QString> GroundingPassage::bestSentence(const QHash<QString, int>& weights) const {
  if (weights.isEmpty()) return std::nullopt;
  const Sentence* best = nullptr;
  int bestScore = 0;
  for (const Sentence& sentence : sentences_) {
    int score = 0;
    // Each occurrence counts and unknown words add 0: with weights energy 1 and 1905 2, a sentence
    // with both scores 3, one with "energy" twice scores 2 and qualifies, one with it once does
    // not.
    for (const QString& word : sentence.words) score += weights.value(word);
    // Strictly greater, so the earlier sentence wins a tie.
    if (score > bestScore) {
      bestScore = score;
      best = &sentence;
    }
  }
  if (!best || bestScore < minimumScore) return std::nullopt;
  return shortenedGrounding(best->text);
}
