/*
 * Writes zero-based cell positions as spreadsheet references, so row 1, column 27 becomes AB2.
 */
#include "editing/CSVCellRange.h"

namespace {
QString csvCellReference(const CSVCellCoordinate& cell) {
  return csvColumnLetters(cell.column) + QString::number(cell.row + 1);
}
}  // namespace

QString CSVCellRange::referenceLabel() const {
  const QString first = csvCellReference(anchor);
  if (anchor == extent) return first;
  return first + QLatin1Char(':') + csvCellReference(extent);
}

QString csvColumnLetters(qint64 column) {
  qint64 n = std::max<qint64>(column, 0);
  QString name;
  while (true) {
    name.prepend(QChar(u'A' + char16_t(n % 26)));
    if (n <= 25) break;
    // The minus one is there because no letter stands for zero: 27 gives B (27 % 26 = 1), then 27
    // / 26 - 1 = 0 gives A, making "AB".
    n = n / 26 - 1;
  }
  return name;
}
