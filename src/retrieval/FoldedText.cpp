#include "retrieval/FoldedText.h"

#include "retrieval/FoldedString.h"

#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

int FoldedText::wordStartingAt(int foldedOffset) const {
  const auto it = std::lower_bound(words.begin(), words.end(), foldedOffset,
                                   [](const FoldedWord& w, int offset) { return w.foldedStart < offset; });
  if (it == words.end() || it->foldedStart != foldedOffset) return -1;
  return static_cast<int>(it - words.begin());
}

FoldedText foldText(QStringView original) {
  const FoldedString folded = FoldedString::fold(original, FoldedString::Decomposition::compatibility);
  const QString& units = folded.text();
  const int n = int(units.size());
  FoldedText out;
  out.text.reserve(n + 2);
  std::optional<FoldedWord> word;
  auto close = [&] {
    if (!word) return;
    word->foldedLength = int(out.text.size()) - word->foldedStart;
    out.words.push_back(*word);
    out.text.append(u' ');
    word.reset();
  };
  for (int i = 0; i < n;) {
    const char16_t unit = units[i].unicode();
    UChar32 c = unit;
    int length = 1;
    if (QChar::isHighSurrogate(unit) && i + 1 < n && units[i + 1].isLowSurrogate()) {
      c = UChar32(QChar::surrogateToUcs4(unit, units[i + 1].unicode()));
      length = 2;
    }
    const bool letterOrDigit =
        unit < 0x80 ? (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9') : bool(u_isalnum(c));
    // A spacing mark left by the folding belongs to the letter before it.
    const bool mark = unit >= 0x80 && (U_GET_GC_MASK(c) & U_GC_M_MASK);
    if (letterOrDigit || (mark && word)) {
      if (!word) word = FoldedWord{int(out.text.size()), 0, folded.originalStart(i), 0};
      out.text.append(QStringView(units).mid(i, length));
      word->originalEnd = folded.originalEnd(i + length - 1);
    } else if (!mark) {
      close();
    }
    i += length;
  }
  close();
  return out;
}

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
