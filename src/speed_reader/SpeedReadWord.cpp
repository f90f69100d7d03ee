#include "speed_reader/SpeedReadWord.h"

#include "platform/language/IcuText.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace {

// Start offsets of the grapheme clusters of `text`, followed by its length; none when every
// code unit is a cluster of its own.
std::optional<QList<qsizetype>> clusterBoundaries(const QString& text) {
  // Below U+0300 every code unit is a cluster (tokens hold no CR LF pair), which spares ICU and
  // the list the bulk of a page's tokens.
  if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x300; })) return std::nullopt;
  icu::BreakIterator* iterator = IcuText::iteratorOver(IcuText::Unit::character, text);
  if (!iterator) return std::nullopt;
  QList<qsizetype> bounds;
  for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) bounds.append(at);
  if (bounds.isEmpty() || bounds.back() != text.size()) bounds.append(text.size());
  return bounds;
}

bool isLetterOrDigitAt(const QString& text, qsizetype at) {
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

  const std::optional<QList<qsizetype>> bounds = clusterBoundaries(token);
  const qsizetype clusters = bounds ? bounds->size() - 1 : token.size();
  auto startOf = [&](qsizetype cluster) { return bounds ? (*bounds)[cluster] : cluster; };
  qsizetype letters = 0;
  for (qsizetype i = 0; i < clusters; ++i) letters += isLetterOrDigitAt(token, startOf(i)) ? 1 : 0;
  // A token without letters or digits is all core, its focus its first character. Otherwise
  // the focus is the k-th letter or digit; the leading and trailing parts only shift it.
  qsizetype focus = 0;
  if (letters > 0) {
    for (qsizetype ordinal = std::min<qsizetype>(focusOrdinal(letters), letters - 1);; ++focus) {
      if (isLetterOrDigitAt(token, startOf(focus)) && ordinal-- == 0) break;
    }
  }
  word.prefix = token.left(startOf(focus));
  word.focus = token.mid(startOf(focus), startOf(focus + 1) - startOf(focus));
  word.suffix = token.mid(startOf(focus + 1));
  word.len = int(std::max<qsizetype>(letters, 1));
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
  qsizetype from = 0;
  for (const QString& token : speedReadTokens(text)) {
    const qsizetype at = text.indexOf(token, from);
    from = at + token.size();
    SpeedReadWord unit = makeSpeedReadWord(token, false, tokenCount, tokenCount);
    qsizetype next = from;
    int lineBreaks = 0;
    while (next < text.size() && text.at(next).isSpace()) {
      if (text.at(next) == u'\n') ++lineBreaks;
      ++next;
    }
    unit.blockEnd = lineBreaks >= 2 && next < text.size();
    units.append(unit);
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
