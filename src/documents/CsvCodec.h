#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated values as RFC 4180 writes them, read leniently so that a file that
// breaks the rules still loads without losing text, and saves back with the same cells.
//
// Reading (never fails):
// - a field that starts with `"` is quoted: inside it `""` is one `"`, and commas and line
//   breaks are text; the closing `"` ends the quoting, and anything after it up to the next
//   comma or line break is kept as text;
// - a `"` that is not at the start of a field is an ordinary character;
// - LF, CR LF and a lone CR each end a row (a lone CR is the old Macintosh line end);
// - a final line break adds no empty row; an empty text gives no rows; an empty line in the
//   middle gives a row of one empty cell.
QList<QStringList> parseCSV(const QString& text);

// A field holding ",", `"`, LF or CR is quoted with every `"` doubled; rows are joined with
// LF and the last row ends with LF; no rows give "".
QString serializeCSV(const QList<QStringList>& rows);
