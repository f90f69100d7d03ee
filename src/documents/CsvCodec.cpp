/*
 * Converts between CSV text and rows of cells. Reading is one pass over the characters with two
 * flags, whether a quote is open and whether the current field has begun; writing quotes only the
 * fields that need it, so that reading gives the same cells back.
 */
#include "documents/CsvCodec.h"

QList<QStringList> parseCSV(const QString& text) {
  QList<QStringList> rows;
  QStringList row;
  QString field;
  bool fieldStarted = false;  // something, even an empty quoted "", belongs to this field
  bool inQuotes = false;

  auto endField = [&] {
    row << field;
    field.clear();
    fieldStarted = false;
  };
  // Closes the open field first, so a row has at least one cell and "a," gives "a" and an empty
  // cell.
  auto endRow = [&] {
    endField();
    rows << row;
    row.clear();
  };

  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    const QChar c = text.at(i);
    if (inQuotes) {
      if (c == QLatin1Char('"')) {
        // A doubled quote is one literal quote, and the second is skipped so that it cannot close
        // the field.
        if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
          field += QLatin1Char('"');
          ++i;
        } else {
          inQuotes = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    // The flag stays set after the closing quote, so a later quote in that field is plain text.
    if (c == QLatin1Char('"') && !fieldStarted) {
      inQuotes = true;
      fieldStarted = true;
    } else if (c == QLatin1Char(',')) {
      endField();
    } else if (c == QLatin1Char('\n')) {
      endRow();
    } else if (c == QLatin1Char('\r')) {
      if (i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) ++i;
      endRow();
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  // An unterminated quote keeps what it holds rather than dropping it.
  if (fieldStarted || !row.isEmpty()) endRow();
  return rows;
}

QString serializeCSV(const QList<QStringList>& rows) {
  QString out;
  for (const QStringList& row : rows) {
    for (qsizetype i = 0; i < row.size(); ++i) {
      if (i > 0) out += QLatin1Char(',');
      const QString& field = row.at(i);
      const bool quote = field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('"')) ||
                         field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r'));
      if (quote) {
        QString escaped = field;
        escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out += QLatin1Char('"') + escaped + QLatin1Char('"');
      } else {
        out += field;
      }
    }
    out += QLatin1Char('\n');
  }
  return out;
}
