#include "documents/text/PageSignals.h"

#include "base/HopJitter.h"
#include "platform/language/Characters.h"
#include "platform/language/Embedding.h"
#include "platform/language/NameTagger.h"
#include "platform/language/Sentences.h"

#include <QCoroFuture>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>

namespace {

constexpr qsizetype shortestPage = 61;
constexpr qsizetype shortestSentence = 40;
constexpr qsizetype longestSentence = 320;
constexpr qsizetype keyNounLimit = 6;
constexpr qsizetype nameLimit = 6;
constexpr qsizetype centralCandidates = 20;
constexpr qsizetype longestCentralSentence = 200;

const NameTagger& tagger() {
  static const NameTagger instance;
  return instance;
}

QRegularExpression pattern(const QString& source, bool caseInsensitive = true) {
  QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
  if (caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
  return QRegularExpression(source, options);
}

QString normalised(const QString& text) { return text.simplified(); }

struct Sentence {
  TextRange range;  // in the normalised text, trimmed
  QString text;
};

QList<Sentence> quotableSentences(const QString& text) {
  QList<Sentence> result;
  for (const TextRange& range : Sentences::ranges(text)) {
    TextRange trimmed = range;
    while (trimmed.length > 0 && text[trimmed.start].isSpace()) ++trimmed.start, --trimmed.length;
    while (trimmed.length > 0 && text[trimmed.end() - 1].isSpace()) --trimmed.length;
    const QString sentence = trimmed.in(text).toString();
    const qsizetype length = Characters::count(sentence);
    if (length >= shortestSentence && length <= longestSentence) result.append(Sentence{trimmed, sentence});
  }
  return result;
}

bool insideAny(const TextRange& range, const QList<NamedSpan>& names) {
  return std::any_of(names.begin(), names.end(), [&](const NamedSpan& name) {
    return range.start >= name.range.start && range.start < name.range.end();
  });
}

bool isAcronym(const QString& word) {
  return word.size() >= 2 &&
         std::all_of(word.begin(), word.end(), [](QChar c) { return !c.isLetter() || c.isUpper(); });
}

// 3 to 40 letters (hyphens allowed): long runs of letters are identifiers or garbled text.
bool isPlausibleNoun(const QString& lemma) {
  const qsizetype length = Characters::count(lemma);
  return length >= 3 && length <= 40 &&
         std::all_of(lemma.begin(), lemma.end(), [](QChar c) { return c.isLetter() || c.isMark() || c == u'-'; });
}

struct KeyNoun {
  QString key;  // the lemma
  QString shown;
  int count = 0;
  qsizetype first = 0;
  int inside = 0;       // occurrences inside a sentence
  int capitalised = 0;  // of those, written with a capital
  QString capitalisedForm;
};

// Whether the token at `index` opens a sentence: nothing but white space, or a sentence's closing
// mark, before it.
bool startsSentence(const QList<TaggedToken>& tokens, qsizetype index) {
  for (qsizetype k = index - 1; k >= 0; --k) {
    const TaggedToken& before = tokens[k];
    if (before.lexicalClass == LexicalClass::otherWhitespace || before.lexicalClass == LexicalClass::paragraphBreak ||
        before.lexicalClass == LexicalClass::openQuote || before.lexicalClass == LexicalClass::openParenthesis) {
      continue;
    }
    return before.text == u"." || before.text == u"!" || before.text == u"?" || before.text == u":";
  }
  return true;
}

// Months and weekdays are when, not what: never a key noun.
bool isCalendarWord(const QString& lemma) {
  static const QSet<QString> words = {"january",   "february",  "march",   "april",    "may",      "june",   "july",
                                      "august",    "september", "october", "november", "december", "monday", "tuesday",
                                      "wednesday", "thursday",  "friday",  "saturday", "sunday"};
  return words.contains(lemma);
}

// Nouns ranked by frequency times length; names are counted as names, not as nouns.
QList<KeyNoun> rankKeyNouns(const QList<TaggedToken>& tokens, const QList<NamedSpan>& names) {
  QHash<QString, qsizetype> index;
  QList<KeyNoun> nouns;
  for (const TaggedToken& token : tokens) {
    if (token.lexicalClass != LexicalClass::noun || insideAny(token.range, names)) continue;
    const QString& key = token.lemma;
    if (!isPlausibleNoun(key) || isCalendarWord(key)) continue;
    auto found = index.constFind(key);
    if (found == index.cend()) {
      found = index.insert(key, nouns.size());
      nouns.append(KeyNoun{key, isAcronym(token.text) ? token.text : key, 0, nouns.size()});
    }
    KeyNoun& noun = nouns[*found];
    ++noun.count;
    // A capital at a sentence's start says nothing; inside one it says the word is a name.
    if (!startsSentence(tokens, &token - tokens.constData())) {
      ++noun.inside;
      if (token.text.front().isUpper() && !isAcronym(token.text) && noun.capitalised++ == 0) {
        noun.capitalisedForm = token.text;
      }
    }
  }
  // A noun mostly written with a capital is a name as the page writes it ("Octave", not "octave").
  for (KeyNoun& noun : nouns) {
    if (noun.capitalised * 2 > noun.inside && !noun.capitalisedForm.isEmpty()) noun.shown = noun.capitalisedForm;
  }
  std::stable_sort(nouns.begin(), nouns.end(), [](const KeyNoun& a, const KeyNoun& b) {
    return a.count * Characters::count(a.key) > b.count * Characters::count(b.key);
  });
  if (nouns.size() > keyNounLimit) nouns.resize(keyNounLimit);
  return nouns;
}

QStringList shownNouns(const QList<KeyNoun>& nouns) {
  QStringList result;
  for (const KeyNoun& noun : nouns) result.append(noun.shown);
  return result;
}

// People first, then organisations, each most frequent first: the role a person plays is what a
// reader asks about. Five words or more are names run together (a list of authors), not
// one name.
QStringList rankNames(const QList<NamedSpan>& names) {
  QStringList order;
  QHash<QString, int> counts;
  QSet<QString> people;
  for (const NamedSpan& name : names) {
    if (name.text.count(u' ') >= 4) continue;
    // What role a place plays is seldom what a reader asks.
    if (name.type == NameType::placeName) continue;
    if (name.type == NameType::personalName) people.insert(name.text);
    if (!counts.contains(name.text)) order.append(name.text);
    ++counts[name.text];
  }
  std::stable_sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
    if (people.contains(a) != people.contains(b)) return people.contains(a);
    return counts.value(a) > counts.value(b);
  });
  if (order.size() > nameLimit) order.resize(nameLimit);
  return order;
}

// A term a reader could be asked to define: nouns, adjectives, numbers and names, "of" between
// them, ending in a noun or a name. "Further suppose that", "Names like this" and "Indeed if A"
// are the starts of clauses.
bool isNounPhrase(const QString& phrase) {
  QList<const TaggedToken*> words;
  const QList<TaggedToken> tokens = tagger().lexicalTagger().tag(phrase);
  for (const TaggedToken& token : tokens) {
    if (token.isWord()) words.append(&token);
  }
  if (words.isEmpty()) return false;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const TaggedToken& word = *words[i];
    const bool capitalised = word.text.front().isUpper() && i > 0;
    if (word.text == u"of" && i > 0 && i + 1 < words.size()) continue;
    const std::optional<LexicalClass> kind = word.lexicalClass;
    const bool nominal = kind == LexicalClass::noun || kind == LexicalClass::adjective || kind == LexicalClass::number;
    if (!nominal && !capitalised) return false;
  }
  const TaggedToken& last = *words.back();
  return last.lexicalClass == LexicalClass::noun || (words.size() > 1 && last.text.front().isUpper());
}

// The subject of a definition sentence ("Photosynthesis is a process …"), 1 to 4 words, with a
// leading article dropped; none when the subject is only function words ("There are …").
std::optional<QString> definedTerm(const QString& sentence) {
  static const QRegularExpression definition =
      pattern(QStringLiteral("(.+?)\\s+(is defined as|refers to|is called|is known as|means|is a|are)\\s"), false);
  const QRegularExpressionMatch match = definition.match(sentence);
  if (!match.hasMatch()) return std::nullopt;
  QStringList words = match.captured(1).split(u' ', Qt::SkipEmptyParts);
  if (!words.isEmpty() && QStringList{"the", "a", "an"}.contains(words.front().toLower())) words.removeFirst();
  if (words.isEmpty() || words.size() > 4) return std::nullopt;
  QString term = words.join(u' ');
  while (!term.isEmpty() && !term.back().isLetterOrNumber()) term.chop(1);
  const bool content = std::any_of(words.begin(), words.end(),
                                   [](const QString& word) { return !LexicalTagger::closedClassOf(word.toLower()); });
  if (term.isEmpty() || !content || !isNounPhrase(term)) return std::nullopt;
  return term;
}

std::optional<QString> firstMatching(const QList<Sentence>& sentences, const QRegularExpression& marker) {
  for (const Sentence& sentence : sentences) {
    if (marker.match(sentence.text).hasMatch()) return sentence.text;
  }
  return std::nullopt;
}

QString shortenToWords(const QString& sentence) {
  if (Characters::count(sentence) <= longestCentralSentence) return sentence;
  QString result;
  for (const QString& word : sentence.split(u' ', Qt::SkipEmptyParts)) {
    const QString longer = result.isEmpty() ? word : result + u' ' + word;
    if (Characters::count(longer) > longestCentralSentence) break;
    result = longer;
  }
  // A single word longer than the limit has no whole-word prefix; cut it rather than lose the quote.
  return result.isEmpty() ? Characters::leading(sentence, longestCentralSentence) : result;
}

}  // namespace

const PageSignals& PageSignals::empty() {
  static const PageSignals value;
  return value;
}

SentenceAnalysis PageSignals::analyzeSentences(const QString& text) {
  const QString page = normalised(text);
  const QList<TaggedToken> tokens = tagger().lexicalTagger().tag(page);
  const QList<NamedSpan> names = tagger().names(page, tokens);
  SentenceAnalysis analysis;
  analysis.keyNouns = shownNouns(rankKeyNouns(tokens, names));
  for (const Sentence& sentence : quotableSentences(page)) analysis.sentences.append(sentence.text);
  analysis.hasEnoughContent = analysis.sentences.size() >= 3;
  return analysis;
}

PageSignals PageSignals::extract(const QString& text, const std::optional<QString>& pageHeading) {
  const QString page = normalised(text);
  if (Characters::count(page) < shortestPage) return empty();

  PageSignals result;
  result.pageHeading = pageHeading;

  const QList<TaggedToken> tokens = tagger().lexicalTagger().tag(page);
  const QList<NamedSpan> names = tagger().names(page, tokens);
  const QList<KeyNoun> keyNouns = rankKeyNouns(tokens, names);
  const QList<Sentence> sentences = quotableSentences(page);
  result.keyNouns = shownNouns(keyNouns);
  result.namedEntities = rankNames(names);

  static const QRegularExpression figure =
      pattern(QStringLiteral("\\b(Fig(?:ure)?\\.?|Table|Chart|Diagram)\\s+\\d+(?:\\.\\d+)*[a-z]?"), false);
  for (auto it = figure.globalMatch(page); it.hasNext();) {
    const QString reference = it.next().captured(0);
    if (!result.figureRefs.contains(reference)) result.figureRefs.append(reference);
  }

  for (const Sentence& sentence : sentences) {
    const auto term = definedTerm(sentence.text);
    if (!term) continue;
    if (!result.definitionAnchor) result.definitionAnchor = sentence.text;
    if (!result.definitionTerms.contains(*term, Qt::CaseInsensitive)) result.definitionTerms.append(*term);
  }

  static const QRegularExpression causal =
      pattern(QStringLiteral("\\b(because|therefore|thus|leads to|results in|causes|due to|as a result)\\b"));
  result.hasCausalLanguage = causal.match(page).hasMatch();
  result.causalAnchor = firstMatching(sentences, causal);

  static const QRegularExpression comparison =
      pattern(QStringLiteral("\\b(compared (?:to|with)|whereas|in contrast|unlike|versus|rather than)\\b"));
  result.hasComparison = comparison.match(page).hasMatch();
  result.comparisonAnchor = firstMatching(sentences, comparison);

  static const QRegularExpression process =
      pattern(QStringLiteral("\\b(first|then|next|finally|steps?|stages?|process(?:es)?)\\b"));
  QSet<QString> processMarkers;
  for (auto it = process.globalMatch(page); it.hasNext();) {
    QString marker = it.next().captured(1).toLower();
    if (marker.startsWith(QLatin1String("process"))) marker = QStringLiteral("process");
    else if (marker.endsWith(u's')) marker.chop(1);
    processMarkers.insert(marker);
  }
  // "The first release", "the next one", "then" tell a story; a process has steps or stages, or
  // runs from first through then to finally.
  // "The early stages of the project" are a time, not a stage of a process: only steps count.
  const bool staged = processMarkers.contains(QStringLiteral("step"));
  const bool sequenced = processMarkers.contains(QStringLiteral("first")) &&
                         processMarkers.contains(QStringLiteral("then")) &&
                         processMarkers.contains(QStringLiteral("finally"));
  result.hasProcess = processMarkers.size() >= 2 && (staged || sequenced);
  if (result.hasProcess) result.processAnchor = firstMatching(sentences, process);

  static const QRegularExpression percentage = pattern(QStringLiteral("\\d(?:[.,]?\\d)*\\s*(?:%|percent\\b)"));
  // The word and its number within three words of each other ("an average of 4.2 days", "a rate of
  // 3 per second"): "a significant number of libraries (more than 450)" states no statistic.
  static const QRegularExpression statistic = pattern(QStringLiteral(
      "\\b(?:average|median|rates?|ratios?|significant)\\b[^\\d.!?]{0,24}?\\d|\\d[\\d.,]*\\s+(?:\\S+\\s+){0,2}?(?:average|median|rates?|ratios?)\\b"));
  for (const Sentence& sentence : sentences) {
    if (percentage.match(sentence.text).hasMatch() || statistic.match(sentence.text).hasMatch()) {
      result.statisticalAnchor = sentence.text;
      break;
    }
  }

  // The anchor: the sentence naming the most key nouns.
  int bestCount = 0;
  qsizetype t = 0;
  for (const Sentence& sentence : sentences) {
    while (t < tokens.size() && tokens[t].range.start < sentence.range.start) ++t;
    QSet<QString> present;
    for (qsizetype k = t; k < tokens.size() && tokens[k].range.start < sentence.range.end(); ++k) {
      if (tokens[k].lexicalClass == LexicalClass::noun) present.insert(tokens[k].lemma);
    }
    const int count = int(std::count_if(keyNouns.begin(), keyNouns.end(),
                                        [&](const KeyNoun& noun) { return present.contains(noun.key); }));
    if (count > bestCount) {
      bestCount = count;
      result.anchorSentence = sentence.text;
    }
  }
  return result;
}

std::optional<QString> PageSignals::centralSentence(const QStringList& sentences) {
  return centralSentence(sentences, Embedding::shared());
}

std::optional<QString> PageSignals::centralSentence(const QStringList& sentences, const Embedding& embedding) {
  if (sentences.size() <= 2 || !embedding.isAvailable()) return std::nullopt;
  const QStringList candidates = sentences.mid(0, centralCandidates);
  QList<std::optional<QList<float>>> vectors;
  for (const QString& sentence : candidates) vectors.append(embedding.sentenceVector(sentence));

  qsizetype best = 0;
  double bestSum = -1e300;
  for (qsizetype i = 0; i < candidates.size(); ++i) {
    double sum = 0;
    for (qsizetype j = 0; j < candidates.size(); ++j) {
      if (i != j && vectors[i] && vectors[j]) sum += Embedding::cosine(*vectors[i], *vectors[j]);
    }
    if (sum > bestSum) {
      bestSum = sum;
      best = i;
    }
  }
  return shortenToWords(candidates[best]);
}

QCoro::Task<> PageSignals::warmUpEmbedding() {
  QFuture<void> warming = QtConcurrent::run(HopJitter::around([] { (void)Embedding::shared().isAvailable(); }));
  co_await warming;
}
