#include "quiz/FastQuizEngine.h"

#include "base/Graphemes.h"
#include "platform/language/Sentences.h"
#include "quiz/KeyTermTagger.h"

#include <QHash>

#include <algorithm>

namespace {

// A token that names something: a name, a noun, an adjective, or a token with no lower-case
// letter (an acronym, a year, a formula).
bool isKeyTermPhraseWord(const KeyTermToken& token, const QString& text) {
  if (token.nameType) return true;
  if (token.lexicalClass == LexicalClass::noun || token.lexicalClass == LexicalClass::adjective) return true;
  for (const char32_t codePoint : text.toUcs4()) {
    if (QChar::isLetter(codePoint) && !QChar::isUpper(codePoint)) return false;
  }
  return true;
}

// Whether what lies between two tokens ends a phrase: any mark other than white space and the
// hyphens and apostrophes inside a word ("high-level", "Octave's"). The tagger leaves punctuation
// out, so without this "equations, numerical algebra (GUI)" would read as one long term.
bool keyTermGapBreaksPhrase(QStringView gap) {
  for (const QChar character : gap) {
    if (character.isSpace()) continue;
    switch (character.unicode()) {
      case u'-':
      case u'\u2010':  // hyphen
      case u'\u2011':  // non-breaking hyphen
      case u'\u00AD':  // soft hyphen
      case u'\'':
      case u'\u2019':  // right single quotation mark, the typographic apostrophe
        continue;
      default: return true;
    }
  }
  return false;
}

// Words that point at a term rather than name it ("other numerical experiments", "such
// matrices"): dropped where a phrase begins.
bool isKeyTermQuantifier(const QString& lower) {
  static const QSet<QString> words = {"other",     "such",     "many",   "several", "various", "same",  "certain",
                                      "own",       "few",      "more",   "most",    "much",    "each",  "every",
                                      "any",       "some",     "all",    "both",    "only",    "above", "below",
                                      "previous",  "next",     "last",   "further", "given",   "new",   "additional",
                                      "different", "specific", "entire", "whole",   "usual",   "main",  "following"};
  return words.contains(lower);
}

bool keyTermHasUpperCase(const QString& text) {
  const QList<uint> codePoints = text.toUcs4();
  return std::any_of(codePoints.begin(), codePoints.end(), [](uint codePoint) { return QChar::isUpper(codePoint); });
}

}  // namespace

const QSet<QString>& FastQuizEngine::keyTermStopWords() {
  static const QSet<QString> words = [] {
    QSet<QString> set;
    for (const char* word : {"a",    "an",    "and",  "are", "as",   "at",    "be",    "by",   "for", "from",
                             "in",   "into",  "is",   "it",  "of",   "on",    "or",    "that", "the", "their",
                             "then", "these", "this", "to",  "uses", "using", "which", "with"}) {
      set.insert(QString::fromLatin1(word));
    }
    return set;
  }();
  return words;
}

QStringList FastQuizEngine::sentences(const QString& text) {
  QStringList kept;
  for (const TextRange& range : sentenceRanges(text)) {
    const QString sentence = range.in(text).trimmed().toString();
    if (graphemeCount(sentence) >= 35) kept << sentence;
  }
  return kept;
}

QList<TextRange> FastQuizEngine::sentenceRanges(const QString& text) { return Sentences::ranges(text); }

QList<FastQuizEngine::CandidateTerm> FastQuizEngine::keyTerms(const QString& text) const {
  const QSet<QString>& stopWords = keyTermStopWords();
  QList<std::pair<QString, CountedTerm>> tally;
  QHash<QString, qsizetype> tallied;
  for (const TextRange& range : sentenceRanges(text)) {
    for (const QString& phrase : nounPhrases(range.in(text).toString(), stopWords)) {
      const QString key = phrase.toLower();
      const int score = termScore(phrase);
      const auto found = tallied.constFind(key);
      if (found == tallied.constEnd()) {
        tallied.insert(key, tally.size());
        tally.emplaceBack(key, CountedTerm{1, score});
        continue;
      }
      CountedTerm& counted = tally[*found].second;
      ++counted.count;
      counted.score = std::max(counted.score, score);
    }
  }
  return candidateTerms(tally, text);
}

QStringList FastQuizEngine::nounPhrases(const QString& sentence, const QSet<QString>& stopWords) const {
  QStringList phrases;
  QStringList words;
  const auto flush = [&] {
    if (words.isEmpty()) return;
    const QString phrase = words.join(QLatin1Char(' ')).trimmed();
    words.clear();
    if (graphemeCount(phrase) < 4) return;
    const QString lower = phrase.toLower();
    if (lower.startsWith(QLatin1String("these ")) || lower.startsWith(QLatin1String("this "))) return;
    phrases << phrase;
  };
  qsizetype previousEnd = -1;
  for (const KeyTermToken& token : tagger().tokens(sentence)) {
    const QString text = token.text.trimmed();
    if (text.isEmpty()) continue;
    if (previousEnd >= 0 && token.range.start > previousEnd &&
        keyTermGapBreaksPhrase(QStringView(sentence).mid(previousEnd, token.range.start - previousEnd))) {
      flush();
    }
    previousEnd = token.range.end();
    if (!isKeyTermPhraseWord(token, text) || stopWords.contains(text.toLower())) {
      flush();
      continue;
    }
    // "performing other numerical experiments" is a clause: its term is "numerical experiments".
    if (words.isEmpty() && (token.verbForm || isKeyTermQuantifier(text.toLower()))) continue;
    words << text;
  }
  flush();
  return phrases;
}

int FastQuizEngine::termScore(const QString& phrase) {
  const qsizetype words = phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
  const int extraWords = int(std::max<qsizetype>(words - 1, 0));
  return graphemeCount(phrase) + (keyTermHasUpperCase(phrase) ? 3 : 0) + 4 * extraWords;
}

QList<FastQuizEngine::CandidateTerm> FastQuizEngine::candidateTerms(const QList<std::pair<QString, CountedTerm>>& tally,
                                                                    const QString& text) {
  struct Ranked {
    CandidateTerm term;
    int length = 0;
  };
  QList<Ranked> ranked;
  ranked.reserve(tally.size());
  for (const auto& [key, counted] : tally) {
    const qsizetype at = text.indexOf(key, 0, Qt::CaseInsensitive);
    const QString shown = at < 0 ? key : text.mid(at, key.size());
    ranked.append(Ranked{CandidateTerm{shown, 5 * counted.count + counted.score}, graphemeCount(shown)});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& left, const Ranked& right) {
    if (left.term.score != right.term.score) return left.term.score > right.term.score;
    return left.length > right.length;
  });
  QList<CandidateTerm> terms;
  terms.reserve(ranked.size());
  for (Ranked& entry : ranked) terms.append(std::move(entry.term));
  return terms;
}

const KeyTermTagger& FastQuizEngine::tagger() const { return tagger_ ? *tagger_ : LanguageKeyTermTagger::shared(); }
