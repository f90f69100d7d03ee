/*
 * Turns reading times, page counts and the viewer's label into the panel's numbers and texts, and
 * lays out, colours and hit-tests its page grid. Nothing is kept between calls. The grid's
 * painting and its point lookup each work out cell positions from the same pitch, so a change to
 * the layout in one must be made in the other, or a point would map to a different page from the
 * one drawn there. Colours run from the slowest page's time through the normalised fields to one
 * colour function, which the legend uses too.
 */
#include "progress/ProgressFigures.h"

#include "app/style/Palette.h"
#include "documents/DocumentDriver.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Rounds half away from zero into an int; what lies beyond the int range (only damaged timings
// give it) is held at the range's ends.
int progressFiguresRounded(double value) {
  // NaN fails both comparisons below and would reach the int conversion, which is undefined for
  // it.
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (rounded <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(rounded);
}

// The bound is tested with >= because the largest qint64 becomes 2^63 as a double, one more than
// the type can hold.
qint64 progressFiguresWholeMinutes(double seconds) {
  const double minutes = std::trunc(seconds / 60);
  if (minutes >= double(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
  return qint64(minutes);
}
}  // namespace

namespace ProgressFigures {

QString durationText(double seconds) {
  // Rounded to whole seconds before the split, so 119.6 s reads "2m 0s" and never "1m 60s".
  if (std::isnan(seconds) || !(std::round(seconds) >= 60))
    return QString::number(progressFiguresRounded(seconds)) + u's';
  // Both parts come from the rounded value: 3725.4 s becomes 3725, which gives 62 minutes and a
  // rest of 5, so "62m 5s".
  const double whole = std::round(seconds);
  const int rest = int(std::fmod(whole, 60));
  return QStringLiteral("%1m %2s").arg(progressFiguresWholeMinutes(whole)).arg(rest);
}

// An average of 30 s a page gives 60 / 30 × 250 = 500. A NaN average fails the test as well and
// gives 0.
int wordsPerMinute(const std::optional<ProgressStats>& stats) {
  if (!stats || !(stats->avgTime > 0)) return 0;
  return progressFiguresRounded(60 / stats->avgTime * wordsPerPage);
}

// The cast avoids integer division: 7 of 120 pages is 5.83 percent and shows as 6, not 0.
int readPercent(int pagesRead, int pageCount) {
  if (pageCount < 1) return 0;
  return progressFiguresRounded(double(pagesRead) / pageCount * 100);
}

int pagesRemaining(int pagesRead, int pageCount) { return std::max(pageCount - pagesRead, 0); }

int pageCount(const DocumentDriver* driver) { return driver ? std::max(driver->pageCount(), 0) : 0; }

Units Units::pages() {
  return {QStringLiteral("pages"), QStringLiteral("page"), QStringLiteral("p."), QStringLiteral("Pages Read")};
}

Units Units::chunks() {
  return {QStringLiteral("chunks"), QStringLiteral("chunk"), QStringLiteral("c."), QStringLiteral("Chunks Read")};
}

Units Units::forDriver(const DocumentDriver* driver) { return driver && driver->webDocument() ? chunks() : pages(); }

int currentPageFromLabel(const QString& label) {
  const QStringList parts = label.split(u'/', Qt::SkipEmptyParts);
  if (parts.isEmpty()) return 1;
  QString digits;
  // Digits are gathered wherever they stand in the first part, so "p. 7/120" still gives 7.
  for (const QChar character : parts.first()) {
    if (character.isDigit()) digits += character;
  }
  bool parsed = false;
  const int page = digits.toInt(&parsed);
  // Without digits, or with a number too large for an int, the answer falls back to page 1.
  return parsed ? page : 1;
}

}  // namespace ProgressFigures

namespace HeatmapGrid {

// The gap is added because the last column needs none after it: a width of 221 gives 223 / 14 and
// so 15 columns, while 222 just fits 16.
int columnsForWidth(double width) {
  const double columns = std::trunc((std::max(width, 1.0) + gap) / pitch);
  return columns >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                            : std::max(int(columns), 1);
}

// Adding perRow - 1 rounds the division up: 33 pages at 16 a row give 48 / 16 = 3 rows.
int rowsFor(int totalPages, int columns) {
  if (totalPages < 1) return 0;
  const int perRow = std::max(columns, 1);
  return (totalPages + perRow - 1) / perRow;
}

int heightFor(int rows) { return rows < 1 ? 0 : int(rows * pitch - gap); }

double maxTime(const std::optional<ProgressStats>& stats) {
  return stats ? std::max(stats->slowest.time, smallestMaxTime) : smallestMaxTime;
}

// maxTime must be above 0, which maxTime() and normalized() see to. A time of half maxTime gives
// ratio 0.5, so hue 60 degrees and brightness 0.425.
QColor cellColor(double time, double maxTime) {
  const double ratio = std::clamp(time / maxTime, 0.0, 1.0);
  return QColor::fromHsvF(float((120 - 120 * ratio) / 360), 0.6f, float(0.35 + 0.15 * ratio), 1.0f);
}

QList<LegendEntry> legendEntries(const QColor& emptyColor) {
  return {{QStringLiteral("fast"), cellColor(0, 1)},
          {QStringLiteral("medium"), cellColor(0.5, 1)},
          {QStringLiteral("slow"), cellColor(1, 1)},
          {QStringLiteral("unread"), emptyColor}};
}

// At least one column keeps paint() from dividing by zero. The current page is not held to the
// page count; one past the end leaves no cell outlined.
Fields Fields::normalized() const {
  Fields fields = *this;
  fields.totalPages = std::max(totalPages, 0);
  fields.currentPage = currentPage >= 2 ? currentPage : 1;
  fields.maxTime = std::max(maxTime, smallestMaxTime);
  fields.columns = columns >= 2 ? columns : 1;
  return fields;
}

std::optional<int> pageAt(const QPointF& point, int columns, int totalPages) {
  if (columns < 1) return std::nullopt;
  // floor puts x = -5 in column -1, which is refused below; truncation would take it for column 0.
  const double column = std::floor(point.x() / pitch);
  const double row = std::floor(point.y() / pitch);
  if (column < 0 || column >= columns || row < 0) return std::nullopt;
  if (point.x() - column * pitch > cellSize || point.y() - row * pitch > cellSize) return std::nullopt;
  // With 16 columns the point (30, 20) lies in column 2 of row 1, so page 16 + 2 + 1 = 19. The sum
  // stays a double until the range check, so a far-off point cannot overflow the int.
  const double page = row * columns + column + 1;
  if (page < 1 || page > totalPages) return std::nullopt;
  return int(page);
}

void paint(QPainter& painter, const Fields& fields, const QColor& emptyColor) {
  if (fields.totalPages <= 0) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QColor accent = Palette::accent();
  for (int page = 1; page <= fields.totalPages; ++page) {
    const int index = page - 1;
    const QRectF cell((index % fields.columns) * pitch, (index / fields.columns) * pitch, cellSize, cellSize);
    const auto timing = fields.pageTimings.constFind(page);
    const bool timed = timing != fields.pageTimings.constEnd() && *timing > 0;
    painter.setBrush(timed ? cellColor(*timing, fields.maxTime) : emptyColor);
    painter.drawRoundedRect(cell, cornerRadius, cornerRadius);
    if (page == fields.currentPage) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(accent, 1));
      // The half-unit inset keeps the 1-wide stroke inside the cell instead of spilling into the
      // gap.
      painter.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
      // Without this the cells after the current page would be stroked too; the brush needs no
      // such reset, as each cell sets its own.
      painter.setPen(Qt::NoPen);
    }
  }
  painter.restore();
}

}  // namespace HeatmapGrid
