#include "speed_reader/SpeedReadWord.h"

#include "platform/language/IcuText.h"

#include <QList>

#include <algorithm>

namespace {

// Start offsets of the grapheme clusters of `text`, followed by its length.
QList<qsizetype> clusterBoundaries(const QString& text) {
  QList<qsizetype> bounds;
  bounds.reserve(text.size() + 1);
  // Below U+0300 every code unit is a cluster of its own (tokens hold no CR LF pair), which
  // spares ICU the bulk of a page's tokens.
  const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; });
  icu::BreakIterator* iterator = plain ? nullptr : IcuText::iteratorOver(IcuText::Unit::character, text);
  if (!iterator) {
    for (qsizetype i = 0; i <= text.size(); ++i) bounds.append(i);
    return bounds;
  }
  for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) bounds.append(at);
  if (bounds.isEmpty() || bounds.back() != text.size()) bounds.append(text.size());
  return bounds;
}

bool isLetterOrDigit(const QString& text, qsizetype at) {
  char32_t codePoint = text.at(at).unicode();
  if (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
    codePoint = QChar::surrogateToUcs4(text.at(at), text.at(at + 1));
  }
  return QChar::isLetter(codePoint) || QChar::isNumber(codePoint);
}

int focusOrdinal(qsizetype letters) {
  if (letters <= 1) return 0;
  if (letters <= 5) return 1;
  if (letters <= 9) return 2;
  return 3;
}

bool isCloser(QChar c) { return c == u'"' || c == u'\'' || c == u')' || c == u']'; }

// The last character before the run of ASCII closers at the end, or a null character.
QChar markBeforeClosers(const QString& raw) {
  qsizetype at = raw.size();
  while (at > 0 && isCloser(raw.at(at - 1))) --at;
  return at > 0 ? raw.at(at - 1) : QChar();
}

double baseSeconds(int wpm) { return 60.0 / std::max(wpm, 120); }

}  // namespace

SpeedReadWord makeSpeedReadWord(const QString& token, bool pageBoundary, int sourceStartIndex, int sourceEndIndex) {
  SpeedReadWord word;
  word.raw = token;
  word.pageBoundary = pageBoundary;
  word.sourceStartIndex = sourceStartIndex;
  word.sourceEndIndex = sourceEndIndex;
  if (token.isEmpty()) return word;

  const QList<qsizetype> bounds = clusterBoundaries(token);
  const qsizetype clusters = bounds.size() - 1;
  QList<qsizetype> letters;  // cluster indices of the letters and digits, in order
  for (qsizetype i = 0; i < clusters; ++i) {
    if (isLetterOrDigit(token, bounds[i])) letters.append(i);
  }
  // A token without letters or digits is all core, its focus its first character. Otherwise
  // the leading and trailing parts only shift the focus; they never hold it.
  const qsizetype focus =
      letters.isEmpty() ? 0 : letters[std::min<qsizetype>(focusOrdinal(letters.size()), letters.size() - 1)];
  word.prefix = token.left(bounds[focus]);
  word.focus = token.mid(bounds[focus], bounds[focus + 1] - bounds[focus]);
  word.suffix = token.mid(bounds[focus + 1]);
  word.len = int(std::max<qsizetype>(letters.size(), 1));
  return word;
}

QStringList speedReadTokens(const QString& text) {
  // QChar::isSpace holds for white space and every line break: LF, VT, FF, CR, U+0085, U+2028
  // and U+2029.
  QStringList tokens;
  qsizetype start = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i).isSpace()) {
      if (start >= 0) tokens.append(text.mid(start, i - start));
      start = -1;
    } else if (start < 0) {
      start = i;
    }
  }
  if (start >= 0) tokens.append(text.mid(start));
  return tokens;
}

void appendTokenUnits(const QString& text, int& tokenCount, QList<SpeedReadWord>& units) {
  for (const QString& token : speedReadTokens(text)) {
    units.append(makeSpeedReadWord(token, false, tokenCount, tokenCount));
    ++tokenCount;
  }
}

SpeedReadWord pageBoundaryMarker(int sourceIndex) {
  SpeedReadWord marker;
  marker.raw = QStringLiteral("\u2022");
  marker.focus = marker.raw;
  marker.pageBoundary = true;
  marker.sourceStartIndex = sourceIndex;
  marker.sourceEndIndex = sourceIndex;
  return marker;
}

bool endsSentence(const QString& raw) {
  const QChar mark = markBeforeClosers(raw);
  return mark == u'.' || mark == u'!' || mark == u'?';
}

bool endsClause(const QString& raw) {
  const QChar mark = markBeforeClosers(raw);
  return mark == u',' || mark == u';' || mark == u':';
}

double wordDuration(const SpeedReadWord& word, int wpm) {
  const double base = baseSeconds(wpm);
  const double shown = word.len >= 10 ? base * 1.4 : base;
  const double pause = endsSentence(word.raw) || word.pageBoundary ? 1.8 : endsClause(word.raw) ? 1.2 : 1.0;
  return shown + base * (pause - 1);
}

double chunkDuration(const SpeedReadWord& word, int wpm) {
  const int tokens = std::max(word.sourceEndIndex - word.sourceStartIndex + 1, 1);
  double seconds = baseSeconds(wpm) * tokens;
  if (word.len >= 14) seconds *= 1.12;
  if (endsSentence(word.raw)) {
    seconds *= 1.35;
  } else if (endsClause(word.raw)) {
    seconds *= 1.15;
  }
  if (word.pageBoundary) seconds *= 1.5;
  return seconds;
}
