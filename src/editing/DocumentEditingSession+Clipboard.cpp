/*
 * Carries CSV cells between the table and the system clipboard's text formats. Copying turns rows
 * into tab-separated lines or a Markdown table, replacing characters that would break a cell
 * apart, and leaves the table as it is. Pasting goes the other way: it splits text into a block of
 * cells, records an undo snapshot, enlarges the table until the block fits, writes it and reports
 * the range covered.
 */
#include "editing/DocumentEditingSession.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// The general clipboard; none in a process without a GUI application.
QClipboard* csvGeneralClipboard() {
  // The cast fails for a plain QCoreApplication and for no application at all, so
  // QGuiApplication::clipboard() is not called without a GUI.
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

void putCSVTextOnClipboard(const QString& text) {
  QClipboard* clipboard = csvGeneralClipboard();
  if (!clipboard) return;
  clipboard->clear();
  clipboard->setText(text);
}

// A cell as one field of a tab-separated line: its tabs and line feeds would split it.
QString tabSeparatedCell(QString text) {
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// A bare pipe would start a new column and a line feed would end the row: "a|b" becomes "a\|b",
// and a line feed becomes "<br>".
QString markdownTableCell(QString text) {
  text.replace(QLatin1String("|"), QLatin1String("\\|"));
  text.replace(QLatin1String("\n"), QLatin1String("<br>"));
  return text;
}

QString markdownTableLine(const QStringList& cells) {
  return QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

}  // namespace

void DocumentEditingSession::copySelection() const {
  if (!selectedRange_) return;
  const CSVCellRange range = *selectedRange_;
  QStringList lines;
  const qint64 lastRow = std::min<qint64>(range.bottom(), rows_.size() - 1);
  for (qint64 r = std::max<qint64>(range.top(), 0); r <= lastRow; ++r) {
    QStringList cells;
    // Columns are not cut to the row's length: value() fills the gaps with empty text, so each
    // line has the same number of fields and the copied block stays rectangular.
    for (qint64 c = range.left(); c <= range.right(); ++c) cells.append(tabSeparatedCell(rows_.at(r).value(c)));
    lines.append(cells.join(QLatin1Char('\t')));
  }
  putCSVTextOnClipboard(lines.join(QLatin1Char('\n')));
}

void DocumentEditingSession::copySheet() const {
  QStringList lines;
  lines.reserve(rows_.size());
  // Unlike copySelection, each row keeps its own length here, without padding.
  for (const QStringList& row : rows_) {
    QStringList cells;
    cells.reserve(row.size());
    for (const QString& cell : row) cells.append(tabSeparatedCell(cell));
    lines.append(cells.join(QLatin1Char('\t')));
  }
  putCSVTextOnClipboard(lines.join(QLatin1Char('\n')));
}

std::optional<QString> DocumentEditingSession::markdownTable() const {
  if (rows_.isEmpty()) return std::nullopt;
  // Short rows are padded to this width, so each line has as many cells as the rule under the
  // header.
  const qsizetype width = std::max<qint64>(columnCount(), 1);
  QStringList lines;
  lines.reserve(rows_.size() + 1);
  for (const QStringList& row : rows_) {
    QStringList cells;
    cells.reserve(width);
    for (qsizetype c = 0; c < width; ++c) cells.append(markdownTableCell(row.value(c)));
    lines.append(markdownTableLine(cells));
    // True only after the first row, which thereby becomes the header; the rule brings the count
    // to two at once.
    if (lines.size() == 1) lines.append(markdownTableLine(QStringList(width, QStringLiteral("---"))));
  }
  return lines.join(QLatin1Char('\n'));
}

bool DocumentEditingSession::copyMarkdownTable() const {
  const std::optional<QString> table = markdownTable();
  if (!table) return false;
  QClipboard* clipboard = csvGeneralClipboard();
  if (!clipboard) return false;
  clipboard->clear();
  clipboard->setText(*table);
  // The clipboard gives no result of its own: what reads back is what it took.
  return clipboard->text() == *table;
}

std::optional<CSVCellRange> DocumentEditingSession::paste(const QString& text, qint64 row, qint64 column) {
  if (row < 0 || column < 0) return std::nullopt;
  QString normalized = text;
  // Pairs go first; replacing single carriage returns first would turn each "\r\n" into two line
  // breaks.
  normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QList<QStringList> block;
  for (const QString& line : normalized.split(QLatin1Char('\n'))) block.append(line.split(QLatin1Char('\t')));
  // A text that ends with a line break does not paste an empty line after it (only one is dropped).
  if (block.size() > 1 && block.last() == QStringList{QString()}) block.removeLast();

  pushUndoSnapshot();
  qint64 width = 0;
  for (const QStringList& line : block) width = std::max<qint64>(width, line.size());
  // Both ends are exclusive. Pasting "a\tb\nc" at row 1, column 2 gives a width of 2, endRow 3 and
  // endColumn 4, and the returned range runs from (1, 2) to (2, 3).
  const qint64 endRow = row + block.size();
  const qint64 endColumn = column + width;
  if (rows_.size() < endRow) {
    // Measured before rows are added, so new rows are as wide as the widest old one or the block's
    // right edge, whichever is further.
    const qint64 newRowWidth = std::max(endColumn, columnCount());
    while (rows_.size() < endRow) rows_.append(QStringList(newRowWidth));
  }
  for (qsizetype r = 0; r < rows_.size(); ++r) {
    // Applies to the whole table, not just the pasted rows, and makes the indexed writes below
    // valid.
    if (rows_.at(r).size() < endColumn) rows_[r].resize(endColumn);
  }
  for (qsizetype i = 0; i < block.size(); ++i) {
    QStringList& target = rows_[row + i];
    // Goes by the line's own length: where a pasted line is shorter than the block, the cells to
    // its right keep their text.
    for (qsizetype j = 0; j < block[i].size(); ++j) target[column + j] = block[i][j];
  }
  emit changed();
  return CSVCellRange{{row, column}, {endRow - 1, endColumn - 1}};
}
