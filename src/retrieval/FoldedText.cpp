#include "retrieval/FoldedText.h"

#include <QSet>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace {

const icu::Normalizer2* compatibilityDecomposition() {
  static const icu::Normalizer2* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    return U_SUCCESS(status) ? nfkd : nullptr;
  }();
  return instance;
}

class Folder {
 public:
  explicit Folder(FoldedText& out) : out_(out) {}

  // One code point of the decomposed text, coming from original[start, end).
  void add(UChar32 c, int start, int end) {
    if (U_GET_GC_MASK(c) & U_GC_M_MASK) {
      if (inWord_) current_.originalEnd = end;
      return;
    }
    if (!u_isalnum(c)) {
      close();
      return;
    }
    if (!inWord_) {
      inWord_ = true;
      current_ = FoldedWord{static_cast<int>(out_.text.size()), 0, start, end};
    }
    const UChar32 lower = u_tolower(c);
    if (QChar::requiresSurrogates(static_cast<char32_t>(lower))) {
      out_.text.append(QChar(QChar::highSurrogate(static_cast<char32_t>(lower))));
      out_.text.append(QChar(QChar::lowSurrogate(static_cast<char32_t>(lower))));
    } else {
      out_.text.append(QChar(static_cast<char16_t>(lower)));
    }
    current_.originalEnd = end;
  }

  void close() {
    if (!inWord_) return;
    inWord_ = false;
    current_.foldedLength = static_cast<int>(out_.text.size()) - current_.foldedStart;
    out_.words.push_back(current_);
    out_.text.append(u' ');
  }

 private:
  FoldedText& out_;
  bool inWord_ = false;
  FoldedWord current_;
};

}  // namespace

int FoldedText::wordStartingAt(int foldedOffset) const {
  const auto it = std::lower_bound(words.begin(), words.end(), foldedOffset,
                                   [](const FoldedWord& w, int offset) { return w.foldedStart < offset; });
  if (it == words.end() || it->foldedStart != foldedOffset) return -1;
  return static_cast<int>(it - words.begin());
}

FoldedText foldText(QStringView original) {
  FoldedText out;
  out.text.reserve(original.size() + 2);
  Folder folder(out);
  const icu::Normalizer2* nfkd = compatibilityDecomposition();
  icu::UnicodeString decomposition;
  const int n = static_cast<int>(original.size());
  for (int i = 0; i < n;) {
    const char16_t unit = original[i].unicode();
    if (unit < 0x80) {  // the common case needs no table look-ups
      const bool alnum =
          (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9');
      if (alnum) {
        folder.add(unit, i, i + 1);
      } else {
        folder.close();
      }
      ++i;
      continue;
    }
    UChar32 c = unit;
    int length = 1;
    if (QChar::isHighSurrogate(unit) && i + 1 < n && original[i + 1].isLowSurrogate()) {
      c = static_cast<UChar32>(QChar::surrogateToUcs4(unit, original[i + 1].unicode()));
      length = 2;
    }
    if (nfkd && nfkd->getDecomposition(c, decomposition)) {
      for (int k = 0; k < decomposition.length();) {
        const UChar32 part = decomposition.char32At(k);
        folder.add(part, i, i + length);
        k += U16_LENGTH(part);
      }
    } else {
      folder.add(c, i, i + length);
    }
    i += length;
  }
  folder.close();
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
