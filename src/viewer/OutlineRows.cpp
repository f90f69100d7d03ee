#include "viewer/OutlineRows.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
QString fold(const QString& text) { return QLocale::system().toLower(text); }
}  // namespace

OutlineRows::OutlineRows(QList<Section> sections) : sections_(std::move(sections)) {
  foldedTitles_.reserve(sections_.size());
  for (const Section& section : sections_) foldedTitles_.append(fold(section.title));
}

QList<Section> OutlineRows::filtered(const QString& query) const {
  const QString trimmed = query.trimmed();
  if (trimmed.isEmpty()) return sections_;
  const QString needle = fold(trimmed);
  QList<Section> out;
  for (qsizetype i = 0; i < sections_.size(); ++i) {
    if (foldedTitles_[i].contains(needle)) out.append(sections_[i]);
  }
  return out;
}

QList<OutlineRow> OutlineRows::displayed(const QList<Section>& filtered, int limit) {
  const qsizetype count = std::min<qsizetype>(filtered.size(), std::max(limit, 0));
  QList<OutlineRow> rows;
  rows.reserve(count);
  for (qsizetype i = 0; i < count; ++i) {
    const bool deeperNext = i + 1 < count && filtered[i + 1].level > filtered[i].level;
    rows.append({filtered[i], deeperNext});
  }
  return rows;
}

std::optional<int> OutlineRows::currentPageNumber(const QString& viewportPageText) {
  static const QRegularExpression pattern(QStringLiteral("[pc]\\.(\\d+)"));
  const QRegularExpressionMatch match = pattern.match(viewportPageText);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const int page = match.captured(1).toInt(&ok);
  if (!ok) return std::nullopt;
  return page;
}

std::optional<QUuid> OutlineRows::activeSectionId(std::optional<int> currentPage) const {
  if (!currentPage) return std::nullopt;
  const Section* best = nullptr;
  for (const Section& section : sections_) {
    if (section.pageIndex + 1 > *currentPage) continue;
    // Strictly greater, so the first of equals in document order stays.
    if (!best || section.pageIndex > best->pageIndex ||
        (section.pageIndex == best->pageIndex && section.level > best->level)) {
      best = &section;
    }
  }
  return best ? std::optional(best->id) : std::nullopt;
}
