/*
 * Folds text so that searches ignore case and accents, and maps what they find back to the
 * original. Folding decomposes each code point, drops its nonspacing marks and case-folds the
 * rest, recording for every UTF-16 unit written the original offset it came from. Searching runs
 * on the folded text, then uses those offsets to refuse matches that cut an original character and
 * to translate the others.
 */
#include "retrieval/FoldedString.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace {

// ICU owns both instances, so they are never deleted. Null means ICU could not supply one; folding
// then goes on without decomposition.
const icu::Normalizer2* decomposer(FoldedString::Decomposition decomposition) {
  static const icu::Normalizer2* const canonical = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? nfd : nullptr;
  }();
  static const icu::Normalizer2* const compatibility = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    return U_SUCCESS(status) ? nfkd : nullptr;
  }();
  return decomposition == FoldedString::Decomposition::canonical ? canonical : compatibility;
}

bool isNonSpacingMark(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_MN_MASK) != 0; }

// Written into plain arrays and made a string once: a page folds a unit at a time.
class Folder {
 public:
  Folder(std::vector<char16_t>& text, std::vector<int>& sources) : text_(text), sources_(sources) {}

  // One code point of the decomposed original, from the original character at `source`.
  void add(UChar32 c, int source) {
    // An é arrives as e and U+0301; dropping the mark leaves a plain e.
    if (isNonSpacingMark(c)) return;
    UChar input[2];
    int inputLength = 0;
    U16_APPEND_UNSAFE(input, inputLength, c);
    // Full case folding gives at most three code points.
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded, 8, input, inputLength, U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) {
      // A code point that cannot be case-folded is kept as it is, so it can still be found.
      append(input, inputLength, source);
      return;
    }
    // A folding may bring marks of its own, which go the same way.
    for (int32_t i = 0; i < length;) {
      UChar32 part;
      const int32_t start = i;
      U16_NEXT(folded, i, length, part);
      if (!isNonSpacingMark(part)) append(folded + start, i - start, source);
    }
  }

  void addUnit(char16_t unit, int source) {
    text_.push_back(unit);
    sources_.push_back(source);
  }

 private:
  void append(const UChar* units, int count, int source) {
    for (int k = 0; k < count; ++k) addUnit(units[k], source);
  }

  std::vector<char16_t>& text_;
  std::vector<int>& sources_;
};

}  // namespace

FoldedString FoldedString::fold(QStringView original, Decomposition decomposition) {
  FoldedString out;
  out.decomposition_ = decomposition;
  const int n = int(original.size());
  std::vector<char16_t> text;
  text.reserve(size_t(n));
  out.sources_.reserve(size_t(n) + 1);
  Folder folder(text, out.sources_);
  const icu::Normalizer2* normalizer = decomposer(decomposition);
  icu::UnicodeString decomposed;
  for (int i = 0; i < n;) {
    const char16_t unit = original[i].unicode();
    if (unit < 0x80) {  // the common case needs no table look-ups
      folder.addUnit(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit, i);
      ++i;
      continue;
    }
    if (QChar::isSurrogate(unit) && !(QChar::isHighSurrogate(unit) && i + 1 < n && original[i + 1].isLowSurrogate())) {
      folder.addUnit(unit, i);  // a lone surrogate stays as it is
      ++i;
      continue;
    }
    UChar32 c = unit;
    int length = 1;
    if (QChar::isHighSurrogate(unit)) {
      c = UChar32(QChar::surrogateToUcs4(unit, original[i + 1].unicode()));
      length = 2;
    }
    // Every part carries the offset of the whole character: under compatibility decomposition the
    // ligature ﬁ gives f and i, both with source i.
    if (normalizer && normalizer->getDecomposition(c, decomposed)) {
      for (int k = 0; k < decomposed.length();) {
        const UChar32 part = decomposed.char32At(k);
        folder.add(part, i);
        k += U16_LENGTH(part);
      }
    } else {
      folder.add(c, i);
    }
    i += length;
  }
  // One entry more than the text has units, so that the last character has an end too: "aß" folds
  // to "ass" with sources 0, 1, 1, 2.
  out.sources_.push_back(n);
  out.text_ = QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
  return out;
}

// Takes the offset of a unit, not the end of the text. The next different source is the end, so
// marks dropped after a letter count as part of it: e, U+0301, x has sources 0, 2, 3, and the e
// ends at 2.
int FoldedString::originalEnd(int foldedOffset) const {
  const int source = sources_[size_t(foldedOffset)];
  // The last entry is the original length, which no unit's source equals.
  size_t next = size_t(foldedOffset) + 1;
  while (sources_[next] == source) ++next;
  return sources_[next];
}

// Neighbouring units with one source belong to one character, so "s" is not found in "ß", folded
// to "ss".
bool FoldedString::isCharacterBoundary(int foldedOffset) const {
  if (foldedOffset <= 0 || foldedOffset >= int(text_.size())) return true;
  return sources_[size_t(foldedOffset) - 1] != sources_[size_t(foldedOffset)];
}

// The folded range must not be empty, since its end is taken from its last unit.
FoldedString::Range FoldedString::originalRange(int foldedStart, int foldedEnd) const {
  return {originalStart(foldedStart), originalEnd(foldedEnd - 1)};
}

QList<FoldedString::Range> FoldedString::find(QStringView needle) const { return find(fold(needle, decomposition_)); }

// The needle must be folded with the same decomposition as this text; the overload above sees to
// that.
QList<FoldedString::Range> FoldedString::find(const FoldedString& folded) const {
  QList<Range> ranges;
  const qsizetype length = folded.text_.size();
  // A needle of marks alone also folds to nothing. Searching for it would match without ever
  // moving on.
  if (length == 0) return ranges;
  for (qsizetype at = text_.indexOf(folded.text_); at >= 0;) {
    const int end = int(at + length);
    if (isCharacterBoundary(int(at)) && isCharacterBoundary(end)) {
      ranges.append(originalRange(int(at), end));
      // Accepted matches do not overlap: "aa" in "aaaa" is found at 0 and 2. A refused one moves
      // on by a single unit, as a good match may start inside it.
      at = text_.indexOf(folded.text_, end);
    } else {
      at = text_.indexOf(folded.text_, at + 1);
    }
  }
  return ranges;
}
