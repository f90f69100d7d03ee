/*
 * Reduces text to searchable words and supplies the two word tests that go with them, plural
 * stemming and the stop-word check. foldText walks the folded text once, copying letters, digits
 * and the marks that follow them, and puts one space wherever a run of anything else stood. Each
 * word records its place in the new text and, through FoldedString's offset map, its range in the
 * original. Words are appended in ascending order, which wordStartingAt needs for its binary
 * search. The stemmer and the stop-word check both expect words that are already folded, since
 * they compare with lower-case text.
 */
#include "retrieval/FoldedText.h"

#include "retrieval/FoldedString.h"

#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

// Binary search over `words`, which must stay sorted by foldedStart. In " cafe au " offset 6 gives
// 1, while 5 (a space) and 7 (inside "au") give -1. A match for " au " starts at its leading
// space, so step one unit forward before asking.
int FoldedText::wordStartingAt(int foldedOffset) const {
  const auto it = std::lower_bound(words.begin(), words.end(), foldedOffset,
                                   [](const FoldedWord& w, int offset) { return w.foldedStart < offset; });
  if (it == words.end() || it->foldedStart != foldedOffset) return -1;
  return static_cast<int>(it - words.begin());
}

// For "Café au" the result is " cafe au " with the words {1, 4, 0, 4} and {6, 2, 5, 7}: folded
// start and length, then original start and end.
FoldedText foldText(QStringView original) {
  const FoldedString folded = FoldedString::fold(original, FoldedString::Decomposition::compatibility);
  const QString& units = folded.text();
  const int n = int(units.size());
  FoldedText out;
  // Written into a plain array and made a string once: a page folds a unit at a time.
  std::vector<char16_t> text;
  // Two words always have at least one dropped unit between them to pay for their space, so only
  // the first and last spaces come on top of n.
  text.reserve(size_t(n) + 2);
  text.push_back(u' ');
  FoldedWord word;
  bool inWord = false;
  int lastUnit = 0;  // of the word, in the folded text
  // Does nothing outside a word, so a run of separators leaves a single space. The length is taken
  // before that space is added.
  auto close = [&] {
    if (!inWord) return;
    word.foldedLength = int(text.size()) - word.foldedStart;
    word.originalEnd = folded.originalEnd(lastUnit);
    out.words.push_back(word);
    text.push_back(u' ');
    inWord = false;
  };
  const char16_t* data = reinterpret_cast<const char16_t*>(units.constData());
  for (int i = 0; i < n;) {
    const char16_t unit = data[i];
    UChar32 c = unit;
    int length = 1;
    // A surrogate without its partner stays a single unit; it is no letter, digit or mark, so it
    // separates words.
    if (QChar::isHighSurrogate(unit) && i + 1 < n && QChar::isLowSurrogate(data[i + 1])) {
      c = UChar32(QChar::surrogateToUcs4(unit, data[i + 1]));
      length = 2;
    }
    // Folding has already turned ASCII capitals into small letters, so the quick test leaves them
    // out.
    const bool letterOrDigit =
        unit < 0x80 ? (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9') : bool(u_isalnum(c));
    // A spacing mark left by the folding belongs to the letter before it.
    const bool mark = unit >= 0x80 && (U_GET_GC_MASK(c) & U_GC_M_MASK);
    // A mark with no word open is skipped: it neither starts a word nor closes one.
    if (letterOrDigit || (mark && inWord)) {
      if (!inWord) {
        word = FoldedWord{int(text.size()), 0, folded.originalStart(i), 0};
        inWord = true;
      }
      text.push_back(unit);
      if (length == 2) text.push_back(data[i + 1]);
      // For a pair this is its second half, so close() asks for the original end behind the word's
      // very last unit.
      lastUnit = i + length - 1;
    } else if (!mark) {
      close();
    }
    i += length;
  }
  // A word that runs to the end of the text has no separator after it to close it.
  close();
  out.text = QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
  return out;
}

// The order of the tests matters: "classes" must meet "sses" and become "class" before the plain
// "s" rule could make it "classe". "studies" loses three letters and gains "y".
QString stemTerm(QStringView word) {
  const qsizetype n = word.size();
  if (n < 5) return word.toString();
  if (word.endsWith(u"ies")) return word.first(n - 3).toString() + u'y';
  // "-es" is a plural ending only after a sibilant; elsewhere the "e" belongs to the word
  // ("values", "cases", "sizes"), and stripping it would part them from their singular.
  for (const char16_t* ending : {u"sses", u"xes", u"ches", u"shes", u"zzes"}) {
    if (word.endsWith(QStringView(ending))) return word.first(n - 2).toString();
  }
  if (word.endsWith(u's') && !word.endsWith(u"ss") && !word.endsWith(u"us") && !word.endsWith(u"is")) {
    return word.first(n - 1).toString();
  }
  return word.toString();
}

bool isStopWord(QStringView foldedWord) {
  // Built on the first call and shared by later ones. Stemming first would miss entries:
  // "themselves" would arrive as "themselve".
  static const QSet<QString> words = [] {
    const char* const list[] = {
        "a",       "about",  "above", "after",      "again",    "against",    "all",     "am",        "an",    "and",
        "any",     "are",    "as",    "at",         "be",       "because",    "been",    "before",    "being", "below",
        "between", "both",   "but",   "by",         "can",      "could",      "did",     "do",        "does",  "doing",
        "down",    "during", "each",  "few",        "for",      "from",       "further", "had",       "has",   "have",
        "having",  "he",     "her",   "here",       "hers",     "herself",    "him",     "himself",   "his",   "how",
        "i",       "if",     "in",    "into",       "is",       "it",         "its",     "itself",    "just",  "me",
        "more",    "most",   "my",    "myself",     "no",       "nor",        "not",     "now",       "of",    "off",
        "on",      "once",   "only",  "or",         "other",    "our",        "ours",    "ourselves", "out",   "over",
        "own",     "same",   "she",   "should",     "so",       "some",       "such",    "than",      "that",  "the",
        "their",   "theirs", "them",  "themselves", "then",     "there",      "these",   "they",      "this",  "those",
        "through", "to",     "too",   "under",      "until",    "up",         "very",    "was",       "we",    "were",
        "what",    "when",   "where", "which",      "while",    "who",        "whom",    "why",       "will",  "with",
        "would",   "you",    "your",  "yours",      "yourself", "yourselves",
    };
    QSet<QString> set;
    for (const char* word : list) set.insert(QString::fromLatin1(word));
    return set;
  }();
  return words.contains(foldedWord.toString());
}
