/*
 * Joins neighbouring reading units into short phrases by their word classes. phraseUnits cuts the
 * units into runs at page boundaries; groupPhrases tags each run through chunkTokenInfos, then
 * walks it from left to right, asking candidateEnd how far a phrase may reach and applying the
 * length limits before mergeUnits builds the result. Nothing is kept between calls, and the order
 * of the units is preserved.
 */
#include "speed_reader/PhraseGrouping.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr qsizetype maxPhraseTokens = 3;
constexpr int maxStartLetters = 10;
constexpr int maxPhraseLetters = 20;

bool isJoiningConjunction(const QString& lower) { return lower == u"and" || lower == u"or" || lower == u"but"; }

bool isPhraseBreaker(const QString& lower) {
  return lower == u"however" || lower == u"therefore" || lower == u"meanwhile";
}

bool isPreposition(const ChunkTokenInfo& token) { return token.lexical == LexicalClass::preposition; }

// The classes that both start and continue a nominal phrase.
bool isNominalClass(std::optional<LexicalClass> lexical) {
  // An untagged token has no value here and so equals none of these classes.
  return lexical == LexicalClass::determiner || lexical == LexicalClass::adjective || lexical == LexicalClass::noun ||
         lexical == LexicalClass::number;
}

// Strips marks from both ends but keeps inner ones: "(don't," becomes "don't". A text of marks
// alone comes back as it was, so the token still has something to tag.
QString cleanedText(const QString& raw) {
  static const QRegularExpression leading(QStringLiteral("^[^\\p{L}\\p{N}]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression trailing(QStringLiteral("[^\\p{L}\\p{N}]+$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
  QString cleaned = raw;
  cleaned.remove(leading);
  cleaned.remove(trailing);
  return cleaned.isEmpty() ? raw : cleaned;
}

// Moves the end forward one token at a time, to at most start + 2. A verb phrase may also take
// "and", "or" or "but": a verb, "and" and a noun make one phrase, while a nominal phrase stops
// before the "and".
qsizetype extendPhrase(qsizetype start, const QList<ChunkTokenInfo>& tokens, bool verbPhrase) {
  const qsizetype last = tokens.size() - 1;
  qsizetype end = start;
  while (end + 1 <= start + maxPhraseTokens - 1 && end + 1 <= last) {
    const ChunkTokenInfo& candidate = tokens[end + 1];
    const QString lower = candidate.cleaned.toLower();
    // The sentence test needs the raw text, because cleaning has removed the closing marks.
    if (isPhraseBreaker(lower) || endsSentence(tokens[end].word.raw) || tokens[end].word.blockEnd) break;
    if (!continuesPhrase(candidate) && !(verbPhrase && isJoiningConjunction(lower))) break;
    ++end;
  }
  return end;
}

// The last token of the phrase that may start at `at`, before the length limits.
qsizetype candidateEnd(qsizetype at, const QList<ChunkTokenInfo>& tokens) {
  const ChunkTokenInfo& token = tokens[at];
  // The letter limit applies only to the word that starts a phrase; a longer one may still join as
  // a later token.
  if (token.word.len > maxStartLetters || endsSentence(token.word.raw) || token.word.blockEnd) return at;
  if (isVerb(token)) return extendVerbPhrase(at, tokens);
  if (startsNominalPhrase(token) || isPreposition(token)) return extendNominalPhrase(at, tokens);
  // A conjunction opens a phrase only if the next token can start one. The extension counts from
  // that next token, so the end may lie one past the token limit; groupPhrases cuts it back.
  if (isJoiningConjunction(token.cleaned.toLower()) && at + 1 < tokens.size()) {
    const qsizetype next = at + 1;
    if (isVerb(tokens[next])) return extendVerbPhrase(next, tokens);
    if (startsNominalPhrase(tokens[next])) return extendNominalPhrase(next, tokens);
  }
  return at;
}

}  // namespace

QList<SpeedReadWord> phraseUnits(const QList<SpeedReadWord>& units, const PhraseTagger& tagger) {
  QList<SpeedReadWord> result;
  result.reserve(units.size());
  QList<SpeedReadWord> run;
  for (const SpeedReadWord& unit : units) {
    if (!unit.pageBoundary) {
      run.append(unit);
      continue;
    }
    // Each run is tagged and grouped on its own, so no phrase crosses a page boundary, and the
    // boundary unit passes through unchanged.
    if (!run.isEmpty()) result.append(groupPhrases(run, tagger));
    run.clear();
    result.append(unit);
  }
  if (!run.isEmpty()) result.append(groupPhrases(run, tagger));
  return result;
}

QList<SpeedReadWord> groupPhrases(const QList<SpeedReadWord>& run, const PhraseTagger& tagger) {
  const QList<ChunkTokenInfo> tokens = chunkTokenInfos(run, tagger);
  QList<SpeedReadWord> phrases;
  const qsizetype last = tokens.size() - 1;
  qsizetype start = 0;
  while (start <= last) {
    // For "and the old house" the candidate end may be 3, but the cap at 0 + 3 - 1 gives "and the
    // old". The end is never before start, so the loop always moves on.
    const qsizetype end = std::min({start + maxPhraseTokens - 1, last, candidateEnd(start, tokens)});
    int letters = 0;
    for (qsizetype i = start; i <= end; ++i) letters += tokens[i].word.len;
    // A phrase that is too long is not shortened from its end: its first word goes alone and the
    // rest is tried again. Lengths 8, 7 and 7 make 22, so the 8 stands alone and the other two, at
    // 14, may still join. A single unit over the limit is kept whole.
    if (end > start && letters > maxPhraseLetters) {
      phrases.append(tokens[start].word);
      ++start;
      continue;
    }
    phrases.append(mergeUnits(tokens.mid(start, end - start + 1)));
    start = end + 1;
  }
  return phrases;
}

// Tags the run as one text, so the tagger sees each word in context, then maps its words back to
// tokens by position.
QList<ChunkTokenInfo> chunkTokenInfos(const QList<SpeedReadWord>& run, const PhraseTagger& tagger) {
  QList<ChunkTokenInfo> tokens;
  tokens.reserve(run.size());
  QList<qsizetype> starts;  // where each token's cleaned text starts in the tagging text
  starts.reserve(run.size());
  QString text;
  for (const SpeedReadWord& word : run) {
    if (!tokens.isEmpty()) text.append(u' ');
    starts.append(text.size());
    ChunkTokenInfo token{word, cleanedText(word.raw), std::nullopt, std::nullopt};
    text.append(token.cleaned);
    tokens.append(std::move(token));
  }
  if (tokens.isEmpty()) return tokens;

  QList<bool> tagged(tokens.size(), false);
  for (const PhraseTaggedWord& word : tagger.words(text)) {
    // The token whose text holds the word's first character; a word in a separating space
    // belongs to none.
    const auto after = std::upper_bound(starts.cbegin(), starts.cend(), word.range.start);
    if (after == starts.cbegin()) continue;
    const qsizetype index = (after - starts.cbegin()) - 1;
    // Only the first tagged word in a token counts: if the tagger splits "well-known", the class
    // of "well" stands.
    if (word.range.start >= starts[index] + tokens[index].cleaned.size() || tagged[index]) continue;
    tagged[index] = true;
    tokens[index].lexical = word.lexicalClass;
    tokens[index].entity = word.nameType;
  }
  return tokens;
}

bool isVerb(const ChunkTokenInfo& token) { return token.lexical == LexicalClass::verb; }

// A pronoun can start a phrase but not continue one, so in "give it" the pronoun begins anew.
bool startsNominalPhrase(const ChunkTokenInfo& token) {
  return token.entity || isNominalClass(token.lexical) || token.lexical == LexicalClass::pronoun;
}

bool continuesPhrase(const ChunkTokenInfo& token) {
  return token.entity || isNominalClass(token.lexical) || isPreposition(token);
}

qsizetype extendVerbPhrase(qsizetype start, const QList<ChunkTokenInfo>& tokens) {
  return extendPhrase(start, tokens, true);
}

qsizetype extendNominalPhrase(qsizetype start, const QList<ChunkTokenInfo>& tokens) {
  return extendPhrase(start, tokens, false);
}

// A single token keeps its unit untouched. Several are joined from their raw texts, marks
// included, and span the source from the first one's start to the last one's end.
SpeedReadWord mergeUnits(const QList<ChunkTokenInfo>& tokens) {
  if (tokens.isEmpty()) return {};
  if (tokens.size() == 1) return tokens.front().word;
  QStringList raws;
  for (const ChunkTokenInfo& token : tokens) raws.append(token.word.raw);
  return makeSpeedReadWord(raws.join(u' '), false, tokens.front().word.sourceStartIndex,
                           tokens.back().word.sourceEndIndex);
}
