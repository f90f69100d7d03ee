#pragma once

#include <QHashFunctions>
#include <QString>

#include <QtGlobal>

#include <algorithm>

// A cell of a CSV table, both counted from 0.
struct CSVCellCoordinate {
  qint64 row = 0;
  qint64 column = 0;

  bool operator==(const CSVCellCoordinate&) const = default;
};

inline size_t qHash(const CSVCellCoordinate& cell, size_t seed = 0) { return qHashMulti(seed, cell.row, cell.column); }

// A selection of cells: the rectangle between two corners, inclusive, whatever their order.
// `anchor` is where the selection started and `extent` where it was extended to, the active
// cell. A rectangle may reach beyond the table; whoever reads it skips what does not exist.
struct CSVCellRange {
  CSVCellCoordinate anchor;
  CSVCellCoordinate extent;

  qint64 top() const { return std::min(anchor.row, extent.row); }
  qint64 bottom() const { return std::max(anchor.row, extent.row); }
  qint64 left() const { return std::min(anchor.column, extent.column); }
  qint64 right() const { return std::max(anchor.column, extent.column); }

  bool contains(const CSVCellCoordinate& cell) const {
    return top() <= cell.row && cell.row <= bottom() && left() <= cell.column && cell.column <= right();
  }
  // The spreadsheet reference, anchor first and never sorted: "A1" for one cell, "C5:A2" for a
  // selection started at C5 and extended up to A2.
  QString referenceLabel() const;

  bool operator==(const CSVCellRange&) const = default;
};

// Spreadsheet column names in bijective base 26: 0 is A, 25 Z, 26 AA, 701 ZZ, 702 AAA. A
// negative column is named as column 0.
QString csvColumnLetters(qint64 column);
