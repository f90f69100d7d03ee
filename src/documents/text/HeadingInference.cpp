#include "documents/text/HeadingInference.h"

#include "documents/DocumentStructureCache.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <vector>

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

// A line's running-head key as the pages are counted by it: a hash, so that a long text's lines
// are counted in eight bytes each rather than held. Two lines sharing one would count as one;
// with 63 bits, a text of a million lines makes that a chance in billions. 0 for no key.
quint64 runningHeadHash(const QString& line) {
  const QString key = runningHeadKey(line);
  return key.isEmpty() ? 0 : quint64(qHash(key, 0)) | 1;
}

// The keys of the lines on more than the running heads' share of the pages: every page's keys
// once each, sorted, then counted in runs.
std::vector<quint64> runningHeads(const PageTexts& pageTexts) {
  std::vector<quint64> keys;
  for (int page = 0; page < pageTexts.size(); ++page) {
    const qsizetype first = qsizetype(keys.size());
    for (const QString& line : pageLines(pageTexts.at(page))) {
      if (const quint64 key = runningHeadHash(line)) keys.push_back(key);
    }
    std::sort(keys.begin() + first, keys.end());
    keys.erase(std::unique(keys.begin() + first, keys.end()), keys.end());
  }
  std::sort(keys.begin(), keys.end());
  std::vector<quint64> heads;
  const double threshold = runningHeadShare * double(pageTexts.size());
  for (auto run = keys.begin(); run != keys.end();) {
    const auto next = std::upper_bound(run, keys.end(), *run);
    // A line must come back at least once: on a one-page document every line is on 100%.
    if (next - run >= 2 && double(next - run) > threshold) heads.push_back(*run);
    run = next;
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

QList<Section> inferSections(const PageTexts& pageTexts) {
  // Read twice, a page at a time: once for the running heads, once for the headings.
  const std::vector<quint64> heads = runningHeads(pageTexts);
  const auto isHead = [&heads](const QString& line) {
    const quint64 key = runningHeadHash(line);
    return key != 0 && std::binary_search(heads.begin(), heads.end(), key);
  };

  QList<Section> sections;
  for (int pageIndex = 0; pageIndex < pageTexts.size(); ++pageIndex) {
    QSet<int> levelsOnPage;
    for (const QString& line : pageLines(pageTexts.at(pageIndex))) {
      if (isHead(line)) continue;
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

QList<Section> outlineForDocument(const QString& documentId, const DocumentDriver& driver, const PageTexts& pageTexts,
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
