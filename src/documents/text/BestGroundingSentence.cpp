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
    default: return true;
  }
}

}  // namespace

EnumerationStep collectSentence(TextRange range, const QString& text, QStringList& into) {
  const QString sentence = range.in(text).trimmed().toString();
  if (Characters::count(sentence) >= minimumGroundingSentenceLength) into.append(sentence);
  return EnumerationStep::proceed;
}

std::optional<QString> bestGroundingSentence(const QString& passage, const QString& query) {
  static const LexicalTagger tagger;

  QHash<QString, int> weights;
  for (const TaggedToken& token : tagger.tag(query, TagOptions{true, true, false})) {
    if (isFunctionClass(*token.lexicalClass)) continue;
    const bool isNumber = token.lexicalClass == LexicalClass::number;
    if (!isNumber && Characters::count(token.text) < 2) continue;
    const QString word = token.text.toLower();
    weights[word] = std::max(weights.value(word), isNumber ? 2 : 1);
  }
  if (weights.isEmpty()) return std::nullopt;

  QStringList sentences;
  Sentences::enumerate(passage, [&](TextRange range) { return collectSentence(range, passage, sentences); });

  std::optional<QString> best;
  int bestScore = 0;
  for (const QString& sentence : sentences) {
    int score = 0;
    for (const WordToken& word : Words::words(sentence)) score += weights.value(word.text.toLower());
    if (score > bestScore) {
      bestScore = score;
      best = sentence;
    }
  }
  if (!best || bestScore < minimumScore) return std::nullopt;
  if (Characters::count(*best) > longestResult) return Characters::leading(*best, longestResult) + u'\u2026';
  return best;
}
