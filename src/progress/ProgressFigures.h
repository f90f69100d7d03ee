#pragma once

#include "progress/ProgressStore.h"

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QString>

#include <optional>

class DocumentDriver;
class QPainter;

// The figures the reading-progress panel shows, computed from the store's statistics and the open
// document, with no widgets, so each rule can be checked on its own.
namespace ProgressFigures {

// A page is taken to hold this many words for the reading speed.
inline constexpr int wordsPerPage = 250;

// "42s" below a minute; from a minute up the whole minutes and seconds of the time rounded to
// whole seconds ("3m 5s"; 119.6 s reads "2m 0s"); minutes are never carried into hours.
QString durationText(double seconds);
// round(60 / avgTime × 250), 0 without statistics or time.
int wordsPerMinute(const std::optional<ProgressStats>& stats);
// The share of the pages read, rounded; above 100 when more pages have time than the document
// has now, and 0 for a document without pages.
int readPercent(int pagesRead, int pageCount);
// Pages not read yet, never below 0.
int pagesRemaining(int pagesRead, int pageCount);
// The page count of the open document, 0 without one.
int pageCount(const DocumentDriver* driver);

// The words for the document's units: web-shown documents are read in chunks, not pages.
struct Units {
  QString plural;      // "pages"
  QString singular;    // "page"
  QString prefix;      // "p."
  QString readLabel;   // "Pages Read"

  static Units pages();
  static Units chunks();
  static Units forDriver(const DocumentDriver* driver);
  bool operator==(const Units&) const = default;
};

// The 1-based page in the viewer's label ("7/120" gives 7): the digits before the first "/",
// 1 when there are none.
int currentPageFromLabel(const QString& label);

}  // namespace ProgressFigures

// The page grid of the heatmap: 12 × 12 cells, 2 apart, each a page, left to right then down.
namespace HeatmapGrid {

inline constexpr double cellSize = 12;
inline constexpr double gap = 2;
inline constexpr double pitch = cellSize + gap;
inline constexpr double cornerRadius = 2;
inline constexpr double smallestMaxTime = 0.0001;

// The cells that fit a width: trunc((max(w, 1) + 2) / 14), at least 1 (222 gives 16).
int columnsForWidth(double width);
// Rows for a page count, 0 without pages.
int rowsFor(int totalPages, int columns);
// The height of that many rows: rows × 14 − 2, 0 without rows.
int heightFor(int rows);
// The slowest page's time, at least 0.0001.
double maxTime(const std::optional<ProgressStats>& stats);
// Green for quick pages through yellow to red for the slowest (time at or above maxTime).
QColor cellColor(double time, double maxTime);

// What the canvas draws. normalized() gives the values a canvas keeps: no negative page count,
// the current page and columns at least 1, maxTime at least 0.0001.
struct Fields {
  int totalPages = 0;
  int currentPage = 1;
  QHash<int, double> pageTimings;  // seconds by 1-based page
  double maxTime = smallestMaxTime;
  int columns = 1;

  Fields normalized() const;
};

// The page under a point of the grid, none in a gap (an offset of exactly 12 is still the cell),
// outside the columns or past the last page.
std::optional<int> pageAt(const QPointF& point, int columns, int totalPages);
// The legend under the grid, in order: a label and the colour its swatch is filled with; the
// unread entry takes `emptyColor`, as the grid's cells without time do.
struct LegendEntry {
  QString label;
  QColor color;
};
QList<LegendEntry> legendEntries(const QColor& emptyColor);

// Paints every cell in one pass: pages without time in `emptyColor`, the current page outlined
// in the accent. The fields must be normalised.
void paint(QPainter& painter, const Fields& fields, const QColor& emptyColor);

}  // namespace HeatmapGrid
