#include "viewer/PdfFindQuery.h"

#include "base/Graphemes.h"

#include <QRegularExpression>

namespace PdfFindQuery {

namespace {
// A letter, a number, or a mark that belongs to the letter before it.
bool isWordCodePoint(char32_t c) {
  if (QChar::isLetterOrNumber(c)) return true;
  const QChar::Category category = QChar::category(c);
  return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
         category == QChar::Mark_Enclosing;
}

QStringList wordsOf(const QString& text) {
  QStringList words;
  QString word;
  for (const char32_t c : QStringView(text).toUcs4()) {
    if (isWordCodePoint(c)) {
      word += QString::fromUcs4(&c, 1);
    } else if (!word.isEmpty()) {
      words.append(word);
      word.clear();
    }
  }
  if (!word.isEmpty()) words.append(word);
  return words;
}

bool isDigit(const QString& word) {
  const QList<uint> codePoints = word.toUcs4();
  return !codePoints.isEmpty() && QChar::isNumber(char32_t(codePoints.front()));
}
}  // namespace

const QStringList& stopWords() {
  static const QStringList words = {"the", "a", "an", "is", "are", "of", "in", "to", "and", "or", "for", "with"};
  return words;
}

QStringList terms(const QString& query) {
  static const QRegularExpression phrasePattern(QStringLiteral("\"([^\"]+)\""));
  static const QRegularExpression quotedPattern(QStringLiteral("\"[^\"]*\""));

  QStringList phrases;
  for (auto it = phrasePattern.globalMatch(query); it.hasNext();) {
    const QString phrase = it.next().captured(1).trimmed();
    if (!phrase.isEmpty()) phrases.append(phrase);
  }
  QString rest = query;
  rest.replace(quotedPattern, QStringLiteral(" "));

  QStringList words;
  for (const QString& word : wordsOf(rest)) {
    if (graphemeCount(word) >= 2 || (graphemeCount(word) == 1 && isDigit(word))) words.append(word);
  }
  QStringList kept;
  for (const QString& word : words) {
    if (!stopWords().contains(word.toLower())) kept.append(word);
  }
  if (kept.isEmpty()) kept = words;

  QStringList result;
  QStringList seen;
  for (const QString& term : phrases + kept) {
    const QString key = term.toCaseFolded();
    if (seen.contains(key)) continue;
    seen.append(key);
    result.append(term);
  }
  if (result.isEmpty()) result.append(query);
  return result;
}

}  // namespace PdfFindQuery
