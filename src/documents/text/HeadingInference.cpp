#include "documents/text/HeadingInference.h"

#include "documents/DocumentStructureCache.h"

#include <QHash>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

Q_DECLARE_LOGGING_CATEGORY(lcPageText)

namespace HeadingInference {
namespace {
// A line found on more than this share of the pages is a running head or foot.
constexpr double runningHeadShare = 0.3;

// Page numbers change from page to page while the rest of a running head stays.
QString runningHeadKey(const QString& line) {
  QString key;
  key.reserve(line.size());
  for (const QChar c : line) {
    if (!c.isDigit()) key.append(c);
  }
  return key.simplified();
}

QStringList pageLines(const QString& page) {
  QStringList lines;
  for (const QString& line : page.split(u'\n', Qt::SkipEmptyParts)) {
    const QString simplified = line.simplified();
    if (!simplified.isEmpty()) lines.append(simplified);
  }
  return lines;
}

QSet<QString> runningHeads(const QList<QStringList>& pages) {
  QHash<QString, int> pagesWith;
  for (const QStringList& lines : pages) {
    QSet<QString> seen;
    for (const QString& line : lines) {
      const QString key = runningHeadKey(line);
      if (!key.isEmpty() && !seen.contains(key)) {
        seen.insert(key);
        ++pagesWith[key];
      }
    }
  }
  QSet<QString> heads;
  const double threshold = runningHeadShare * double(pages.size());
  for (auto it = pagesWith.cbegin(); it != pagesWith.cend(); ++it) {
    // A line must come back at least once: on a one-page document every line is on 100%.
    if (it.value() >= 2 && double(it.value()) > threshold) heads.insert(it.key());
  }
  return heads;
}

bool isCapitalsLine(const QString& line) {
  const qsizetype words = line.split(u' ', Qt::SkipEmptyParts).size();
  if (words < 2 || words > 8) return false;
  bool hasCapital = false;
  for (const QChar c : line) {
    if (c.isLower()) return false;
    if (c.isUpper()) hasCapital = true;
  }
  return hasCapital;
}

// The heading level of a line, or none when it is no heading.
std::optional<int> lineHeadingLevel(const QString& line) {
  static const QRegularExpression numbered(QStringLiteral(R"(^(\d+(?:\.\d+){0,3})\.?\s+\p{Lu})"),
                                           QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression named(
      QStringLiteral(R"(^(Chapter|CHAPTER|Part|PART|Appendix|APPENDIX|Section|SECTION)\b)"),
      QRegularExpression::UseUnicodePropertiesOption);
  if (line.size() > maximumHeadingLength || line.endsWith(u'.') || line.endsWith(u',')) return std::nullopt;
  if (const QRegularExpressionMatch match = numbered.match(line); match.hasMatch()) {
    return int(match.capturedView(1).count(u'.')) + 1;
  }
  if (named.match(line).hasMatch() || isCapitalsLine(line)) return 1;
  return std::nullopt;
}
}  // namespace

QList<Section> inferSections(const QStringList& pageTexts) {
  QList<QStringList> pages;
  pages.reserve(pageTexts.size());
  for (const QString& text : pageTexts) pages.append(pageLines(text));
  const QSet<QString> heads = runningHeads(pages);

  QList<Section> sections;
  for (int pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
    QSet<int> levelsOnPage;
    for (const QString& line : pages[pageIndex]) {
      if (heads.contains(runningHeadKey(line))) continue;
      const auto level = lineHeadingLevel(line);
      if (!level || levelsOnPage.contains(*level)) continue;
      levelsOnPage.insert(*level);
      sections.append(Section::make(line, pageIndex, *level));
      if (sections.size() == maximumSections) return sections;
    }
  }
  return sections;
}

std::optional<QString> pageHeading(const QList<Section>& sections, int pageIndex) {
  std::optional<QString> heading;
  for (const Section& section : sections) {
    if (section.pageIndex <= pageIndex) heading = section.title;
  }
  return heading;
}

QList<Section> outlineForDocument(const QString& documentId, const DocumentDriver& driver, const QStringList& pageTexts,
                                  const QString& cacheFolder) {
  QList<Section> own = driver.outlineSections();
  if (!own.isEmpty()) return own;

  const int pageCount = driver.pageCount();
  // Texts of another length belong to another state of the document: infer, but keep nothing.
  const bool cacheable = !documentId.isEmpty() && pageTexts.size() == pageCount;
  const DocumentStructureCache cache(cacheFolder);
  if (cacheable) {
    if (auto cached = cache.read(documentId, pageCount)) return *cached;
  }
  QList<Section> inferred = inferSections(pageTexts);
  if (cacheable) {
    if (auto written = cache.write(documentId, pageCount, inferred); !written) {
      qCWarning(lcPageText) << written.error().message;
    }
  }
  return inferred;
}

}  // namespace HeadingInference
