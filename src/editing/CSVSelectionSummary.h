#pragma once

#include <QLocale>
#include <QString>

#include <optional>

class DocumentEditingSession;

// The line the CSV value bar shows beside the active cell: the hint without a selection, else
// the rectangle's size, how many of its cells exist, and the sum and average of those that hold
// numbers, formatted for `locale`.
namespace CSVSelectionSummary {

QString hint();
QString text(const DocumentEditingSession& session, const QLocale& locale = QLocale());

// A cell counts as a number when its text, trimmed, converts completely to a finite double
// ("1e3" does, "12abc" and "" do not).
std::optional<double> number(const QString& cell);
// At most three fraction digits and no trailing zeros, with the locale's separators.
QString formatNumber(double value, const QLocale& locale);

}  // namespace CSVSelectionSummary
