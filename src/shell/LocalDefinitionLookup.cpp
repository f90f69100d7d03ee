#include "shell/LocalDefinitionLookup.h"

#include "platform/language/WordNet.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <array>

namespace LocalDefinitionLookup {
namespace {

constexpr qsizetype maximumForms = 6;

QStringList graphemes(const QString& text) {
  QStringList result;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  qsizetype start = 0;
  while (finder.toNextBoundary() >= 0) {
    const qsizetype end = finder.position();
    if (end > start) result.append(text.sliced(start, end - start));
    start = end;
  }
  return result;
}

bool isAlphanumericGrapheme(const QString& grapheme) {
  if (grapheme.isEmpty()) return false;
  const char32_t first = grapheme.toUcs4().value(0);
  return QChar::isLetterOrNumber(first) || QChar::isMark(first);
}

// First letter of every whitespace-separated word upper case, the rest lower case.
QString capitalisedWords(const QString& text) {
  QString result;
  bool wordStart = true;
  for (const QString& grapheme : graphemes(text)) {
    if (grapheme.trimmed().isEmpty()) {
      result += grapheme;
      wordStart = true;
      continue;
    }
    result += wordStart ? grapheme.toUpper() : grapheme.toLower();
    wordStart = false;
  }
  return result;
}

void appendCandidate(const QString& form, QStringList& list) {
  const QString trimmed = form.trimmed();
  if (trimmed.isEmpty() || list.contains(trimmed) || list.size() >= maximumForms) return;
  list.append(trimmed);
}

QString wordClass(PartOfSpeech pos) {
  switch (pos) {
    case PartOfSpeech::noun: return QStringLiteral("noun");
    case PartOfSpeech::verb: return QStringLiteral("verb");
    case PartOfSpeech::adjective: return QStringLiteral("adjective");
    case PartOfSpeech::adverb: return QStringLiteral("adverb");
  }
  return {};
}

}  // namespace

QStringList candidateTerms(const QString& term) {
  QStringList parts = graphemes(term.trimmed());
  while (!parts.isEmpty() && !isAlphanumericGrapheme(parts.first())) parts.removeFirst();
  while (!parts.isEmpty() && !isAlphanumericGrapheme(parts.last())) parts.removeLast();
  QStringList list;
  if (parts.isEmpty()) return list;
  const QString t = parts.join(QString());
  const QString lower = t.toLower();
  appendCandidate(t, list);
  appendCandidate(lower, list);
  appendCandidate(capitalisedWords(t), list);
  const qsizetype count = parts.size();
  auto withoutLast = [&](qsizetype n) { return QStringList(parts.first(count - n)).join(QString()); };
  if (lower.endsWith(QStringLiteral("ies")) && count > 3) appendCandidate(withoutLast(3) + u'y', list);
  if (lower.endsWith(QStringLiteral("es")) && count > 2) appendCandidate(withoutLast(2), list);
  if (lower.endsWith(u's') && count > 1) appendCandidate(withoutLast(1), list);
  return list;
}

std::optional<Result> dictionaryDefinition(const QString& term) {
  const auto wordNet = WordNet::shared();
  if (!wordNet) return std::nullopt;
  return dictionaryDefinition(term, *wordNet);
}

std::optional<Result> dictionaryDefinition(const QString& term, const WordNet& wordNet) {
  for (const QString& form : candidateTerms(term)) {
    // No morphological reduction here: the candidate order decides which form matches.
    QStringList lines;
    for (const WordNet::Sense& sense : wordNet.senses(form))
      lines.append(wordClass(sense.pos) + QStringLiteral(". ") + sense.gloss);
    const QString definition = lines.join(u'\n').trimmed();
    if (!definition.isEmpty()) return Result{form, definition, QStringLiteral("Dictionary")};
  }
  return std::nullopt;
}

std::optional<QString> firstDocumentMatch(const QString& form, const QString& text) {
  static const std::array<QString, 3> templates{
      QStringLiteral(R"((?im)^\s*#(TERM)\s*[:\-–]\s*(.{24,420})$)"),
      QStringLiteral(R"((?im)^\s*(TERM)\s*[:\-–]\s*(.{24,420})$)"),
      QStringLiteral(R"((?im)\b(TERM)\s+(?:is|are|refers to|means|denotes)\s+(.{24,360}))"),
  };
  static const QRegularExpression whitespace(QStringLiteral(R"(\s+)"));
  const QString escaped = QRegularExpression::escape(form);
  for (const QString& pattern : templates) {
    QString source = pattern;
    source.replace(QStringLiteral("TERM"), escaped);
    const QRegularExpression expression(source, QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid()) continue;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch()) continue;
    QString definition = match.captured(2);
    definition.replace(whitespace, QStringLiteral(" "));
    definition = definition.trimmed();
    if (!definition.isEmpty()) return definition;
  }
  return std::nullopt;
}

std::optional<Result> documentDefinition(const QString& term, const QString& text) {
  for (const QString& form : candidateTerms(term)) {
    if (auto definition = firstDocumentMatch(form, text)) return Result{form, *definition, QStringLiteral("Document")};
  }
  return std::nullopt;
}

}  // namespace LocalDefinitionLookup
