#pragma once

#include "documents/Section.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One row of the outline list: a section, and whether the row after it in the shown list is deeper.
struct OutlineRow {
  Section section;
  bool hasChildren = false;
};

// What the outline sidebar shows of a document's sections: the filter, the rows up to a limit and
// the section the reader is in. A copy of the sections is kept with their titles folded once, so
// each keystroke of the filter only compares.
class OutlineRows {
 public:
  static constexpr int pageSize = 250;

  OutlineRows() = default;
  explicit OutlineRows(QList<Section> sections);

  const QList<Section>& sections() const { return sections_; }

  // The sections whose title contains the trimmed query, compared without case under the user's
  // locale, in document order; all of them for a blank query.
  QList<Section> filtered(const QString& query) const;
  // The first `limit` of the filtered sections; a row has children when the next shown row is deeper.
  static QList<OutlineRow> displayed(const QList<Section>& filtered, int limit);

  // The page number of a viewport label ("p.12/40", "c.3/9"), from its first "p." or "c." followed
  // by digits; none without one.
  static std::optional<int> currentPageNumber(const QString& viewportPageText);
  // The section the page is in: the one starting last on or before it, the deepest of those, the
  // first in document order on a tie. None before the first section or without a page.
  std::optional<QUuid> activeSectionId(std::optional<int> currentPage) const;

 private:
  QList<Section> sections_;
  QStringList foldedTitles_;
};
