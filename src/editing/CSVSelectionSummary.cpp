/*
 * Builds the line that describes the current CSV selection: its size, how many of its cells exist,
 * and the sum and average of those that hold numbers. text() reads the session's rows and
 * selection, parses cells with number() and writes results with formatNumber(). Without a
 * selection it returns the usage hint.
 */
#include "editing/CSVSelectionSummary.h"

#include "editing/DocumentEditingSession.h"

#include <cmath>

QString CSVSelectionSummary::hint() {
  return QStringLiteral("Click to select · Shift-click or drag for a range · Double-click to edit");
}

std::optional<double> CSVSelectionSummary::number(const QString& cell) {
  bool ok = false;
  const double value = cell.trimmed().toDouble(&ok);
  // Infinity and NaN would turn every sum beside them into a word.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

QString CSVSelectionSummary::formatNumber(double value, const QLocale& locale) {
  // Rounds to three decimals and then trims: 2.5 goes from "2.500" to "2.5", 3 from "3.000" to
  // "3", and -0.0001 from "-0.000" through "-0" to "0".
  QString text = locale.toString(value, 'f', 3);
  const QString point = locale.decimalPoint();
  const QString zero = locale.zeroDigit();
  if (text.contains(point)) {
    while (text.endsWith(zero)) text.chop(zero.size());
    if (text.endsWith(point)) text.chop(point.size());
  }
  // A small negative value rounds to zero, shown without its sign.
  if (text == locale.negativeSign() + zero) return zero;
  return text;
}

QString CSVSelectionSummary::text(const DocumentEditingSession& session, const QLocale& locale) {
  const std::optional<CSVCellRange>& selection = session.selectedRange();
  if (!selection) return hint();
  const QList<QStringList>& rows = session.rows();
  qint64 cells = 0;
  qint64 numbers = 0;
  double sum = 0;
  // The selection may reach past the table, so it is clamped; with no rows this is -1 and the loop
  // does not run.
  const qint64 last = std::min<qint64>(selection->bottom(), rows.size() - 1);
  for (qint64 r = std::max<qint64>(selection->top(), 0); r <= last; ++r) {
    const QStringList& row = rows.at(r);
    // The right edge is clamped for each row separately, since rows can differ in length.
    const qint64 right = std::min<qint64>(selection->right(), row.size() - 1);
    for (qint64 c = std::max<qint64>(selection->left(), 0); c <= right; ++c) {
      ++cells;
      if (const std::optional<double> value = number(row.at(c))) {
        sum += *value;
        ++numbers;
      }
    }
  }
  // The size is that of the selection, while the count covers existing cells: three rows by two
  // columns over a table of two full rows reads "3 × 2 · 4 cells".
  QString line = QStringLiteral("%1 × %2 · %3 cells")
                     .arg(selection->bottom() - selection->top() + 1)
                     .arg(selection->right() - selection->left() + 1)
                     .arg(cells);
  // The average divides by the numeric cells alone, so "4", "x" and "8" give Sum 12 and Avg 6.
  // Without numbers this part is left out, which also avoids dividing by zero.
  if (numbers > 0) {
    line += QStringLiteral(" · Sum ") + formatNumber(sum, locale) + QStringLiteral(" · Avg ") +
            formatNumber(sum / double(numbers), locale);
  }
  return line;
}
