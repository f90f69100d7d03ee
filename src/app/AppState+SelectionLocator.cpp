#include "app/AppState.h"

#include "documents/DocumentDriver.h"
#include "retrieval/FoldedString.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

// Finding a selection in the document's page texts: a web selection carries no page, and the
// same words may stand on many pages.

namespace {
// Only this many trailing words decide between occurrences.
constexpr int locatorTrailingWordLimit = 20;

// A word character: a letter or digit, or a mark that belongs to the character before it (an
// accent written as a combining mark keeps its word whole).
bool locatorIsWordCodePoint(char32_t codePoint) {
  if (QChar::isLetterOrNumber(codePoint)) return true;
  const QChar::Category category = QChar::category(codePoint);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

// The code point ending just before `end`, and where it starts.
char32_t locatorCodePointBefore(QStringView text, qsizetype end, qsizetype& start) {
  const QChar last = text[end - 1];
  if (last.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate()) {
    start = end - 2;
    return QChar::surrogateToUcs4(text[end - 2], last);
  }
  start = end - 1;
  return last.unicode();
}

// The last words of a text, last first, lower-cased; at most the limit. Walks back from the end,
// so an occurrence late in a long page costs only the words that are compared.
QStringList locatorTrailingWords(QStringView text) {
  QStringList words;
  qsizetype position = text.size();
  while (position > 0 && words.size() < locatorTrailingWordLimit) {
    qsizetype start = position;
    // Skip what separates words.
    while (position > 0) {
      const char32_t codePoint = locatorCodePointBefore(text, position, start);
      if (locatorIsWordCodePoint(codePoint)) break;
      position = start;
    }
    const qsizetype wordEnd = position;
    while (position > 0) {
      const char32_t codePoint = locatorCodePointBefore(text, position, start);
      if (!locatorIsWordCodePoint(codePoint)) break;
      position = start;
    }
    if (wordEnd > position) words.append(text.mid(position, wordEnd - position).toString().toLower());
  }
  return words;
}

int locatorMatchingWords(const QStringList& left, const QStringList& right) {
  const qsizetype pairs = std::min(left.size(), right.size());
  int count = 0;
  while (count < pairs && left[count] == right[count]) ++count;
  return count;
}

// Pages 1 ... count by distance from the target, the lower first at equal distance.
QList<int> locatorPageOrder(int target, int count) {
  QList<int> order;
  order.reserve(count);
  order.append(target);
  for (int distance = 1; order.size() < count; ++distance) {
    if (target - distance >= 1) order.append(target - distance);
    if (target + distance <= count) order.append(target + distance);
  }
  return order;
}
}  // namespace

int AppState::matchingTrailingWordCount(const std::optional<QString>& precedingText, QStringView text) {
  if (!precedingText) return 0;
  return locatorMatchingWords(locatorTrailingWords(*precedingText), locatorTrailingWords(text));
}

std::optional<AppState::LocatedSelection> AppState::locateSelectionInDocument(
    const QString& text, int currentPage, const DocumentDriver& driver, const std::optional<QString>& precedingText) {
  const int pageCount = std::max(driver.pageCount(), 1);
  const int target = std::clamp(currentPage, 1, pageCount);
  const QList<int> order = locatorPageOrder(target, pageCount);
  const QString selection = text.trimmed();
  if (selection.isEmpty()) return std::nullopt;

  // Exact pass: every occurrence on every page, blind to case and accents.
  const FoldedString needle = FoldedString::fold(selection);
  const QStringList precedingWords = precedingText ? locatorTrailingWords(*precedingText) : QStringList();
  struct Candidate {
    int page = 0;
    QString pageText;
    int start = 0;
    int score = 0;
  };
  std::optional<Candidate> best;
  for (const int page : order) {
    const QString pageText = driver.readableText(page - 1, page - 1);
    if (pageText.isEmpty()) continue;
    const QList<FoldedString::Range> ranges = FoldedString::fold(pageText).find(needle);
    for (const FoldedString::Range& range : ranges) {
      const int score =
          precedingText
              ? locatorMatchingWords(precedingWords, locatorTrailingWords(QStringView(pageText).left(range.start)))
              : 0;
      // Found in order of distance, so equal scores keep the nearer page and, on one page, the
      // earlier occurrence.
      if (!best || score > best->score ||
          (score == best->score && std::abs(page - target) < std::abs(best->page - target))) {
        best = Candidate{page, pageText, range.start, score};
      }
    }
  }
  if (best) return LocatedSelection{best->page, best->pageText.mid(best->start)};

  // Pattern pass: the words with any white space between them (a line break, several blanks).
  const QStringList words = selection.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
  if (words.size() < 2) return std::nullopt;
  QStringList escaped;
  escaped.reserve(words.size());
  for (const QString& word : words) escaped.append(QRegularExpression::escape(word));
  const QRegularExpression pattern(
      escaped.join(QStringLiteral("\\s+")),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  if (!pattern.isValid()) return std::nullopt;
  for (const int page : order) {
    const QString pageText = driver.readableText(page - 1, page - 1);
    const QRegularExpressionMatch match = pattern.match(pageText);
    if (match.hasMatch()) return LocatedSelection{page, pageText.mid(match.capturedStart())};
  }
  return std::nullopt;
}
