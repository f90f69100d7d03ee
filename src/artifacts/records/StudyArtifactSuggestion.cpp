/*
 * Decides from fixed words and patterns whether a page's text is worth an offer to build a
 * comparison or a flow. detect looks for a table first and for sequence words second, and hands
 * the page number to the matching factory, which adds the wording. The offer's id and command text
 * are then derived from its kind and page alone.
 */
#include "artifacts/records/StudyArtifactSuggestion.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Looked up by whole word and in lower case, so "function" counts but "functions" does not.
const QSet<QString>& columnWords() {
  static const QSet<QString> words{
      QStringLiteral("organ"),   QStringLiteral("location"),    QStringLiteral("function"),  QStringLiteral("type"),
      QStringLiteral("feature"), QStringLiteral("description"), QStringLiteral("structure"), QStringLiteral("role")};
  return words;
}

// Matched as written in the lower-cased page: the comma or space belongs to the marker.
const QStringList& sequenceMarkers() {
  static const QStringList markers{QStringLiteral("first,"), QStringLiteral("second,"),  QStringLiteral("then "),
                                   QStringLiteral("next,"),  QStringLiteral("finally,"), QStringLiteral("followed by"),
                                   QStringLiteral("stages"), QStringLiteral("steps")};
  return markers;
}

// Expects text already in lower case, since the pattern and the phrases are matched as written.
// "table 3.2" is a reference, "table of contents" is not; a line break between "table" and its
// number is allowed.
bool hasTableReference(const QString& lowered) {
  // Unicode-aware \b and \d, so "timetable 3" is no table and other scripts' digits count.
  static const QRegularExpression tableNumber(QStringLiteral(R"(\btable\s+\d+(?:\.\d+)?\b)"),
                                              QRegularExpression::UseUnicodePropertiesOption);
  return tableNumber.match(lowered).hasMatch() || lowered.contains(QStringLiteral("summarized in table")) ||
         lowered.contains(QStringLiteral("the following table"));
}

}  // namespace

StudyArtifactSuggestion StudyArtifactSuggestion::comparison(int page) {
  return {StudyArtifactKind::comparison, page, QStringLiteral("Turn this table into a comparison"),
          QStringLiteral("An explicit table with comparison columns was detected on p.%1.").arg(page)};
}

StudyArtifactSuggestion StudyArtifactSuggestion::flow(int page) {
  return {StudyArtifactKind::flow, page, QStringLiteral("Turn this process into a flow"),
          QStringLiteral("Several explicit sequence markers were detected on p.%1.").arg(page)};
}

QString StudyArtifactSuggestion::id() const { return storedText(kind) + u'-' + QString::number(page); }

QString StudyArtifactSuggestion::commandArguments() const {
  // The command's verb is "compare" while the stored kind, used by id(), is "comparison", so
  // storedText cannot serve here.
  const QString verb = kind == StudyArtifactKind::comparison ? QStringLiteral("compare") : QStringLiteral("flow");
  return verb + QStringLiteral(" --pages ") + QString::number(page);
}

std::optional<StudyArtifactSuggestion> StudyArtifactSuggestion::detect(const QString& pageText, int page) {
  QString text = pageText;
  // U+2022 is the bullet. As a space it parts words instead of counting as one: "• Organ •
  // Function" is two words, not four.
  text.replace(QChar(0x2022), u' ');
  const QString lowered = text.toLower();

  // Covers the Unicode line and paragraph separators too. A "\r\n" pair splits twice, and the
  // empty line between is skipped below.
  static const QRegularExpression lineBreak(QStringLiteral("[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
  bool hasHeaderLine = false;
  for (const QString& line : text.split(lineBreak)) {
    const QString trimmed = line.trimmed();
    if (!trimmed.isEmpty() && isColumnHeaderLine(trimmed)) {
      hasHeaderLine = true;
      break;
    }
  }
  // The table wins when a page would qualify for both. A header line without a reference, or the
  // reverse, falls through to the markers.
  if (hasHeaderLine && hasTableReference(lowered)) return comparison(page);

  qsizetype markers = 0;
  for (const QString& marker : sequenceMarkers()) {
    // Counts different markers, not occurrences: "next," five times adds 1, while "first,",
    // "next," and "finally," together reach the 3 needed.
    if (lowered.contains(marker)) ++markers;
  }
  if (markers >= 3) return flow(page);
  return std::nullopt;
}

bool StudyArtifactSuggestion::isColumnHeaderLine(const QString& line) {
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
  const QStringList words = line.toLower().split(whiteSpace, Qt::SkipEmptyParts);
  // The upper limit keeps longer sentences out. "Organ Main Function" has three words, two of them
  // column words, and passes; an empty line has none and fails.
  if (words.size() < 2 || words.size() > 8) return false;
  qsizetype columns = 0;
  for (const QString& word : words) {
    if (columnWords().contains(word)) ++columns;
  }
  return columns >= 2;
}
