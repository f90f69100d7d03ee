/*
 * Edits the CSV table held in rows_ and keeps its history as snapshots on an undo and a redo
 * stack. An edit that is to be undoable stores the table and selection first, then writes to rows_
 * and emits changed(); the order matters because a snapshot records whatever rows_ holds at that
 * moment. Snapshots stay cheap through Qt's implicit sharing: rows are kept in blocks, and a block
 * that matches the neighbouring snapshot's is shared, not stored again. Rows may differ in length,
 * so each access past a row's end needs a bound, a default or padding.
 */
#include "editing/DocumentEditingSession.h"
#include "editing/UnicodeCase.h"

namespace {

// Whether two rows are the same row object (so equal without looking at a cell).
bool isSameCSVRow(const QStringList& a, const QStringList& b) {
  // Copies of a list share one buffer until either is written to, so the same address and size
  // mean the same cells. Equal rows built separately count as different, which costs only some
  // sharing. Empty lists are equal whatever their address.
  return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

}  // namespace

// Cuts the table into blocks and takes over each block of neighbour that holds the same rows at
// the same index. A changed cell therefore renews one block, while an inserted row shifts the rows
// after it and renews the later blocks as well; even then the row objects themselves stay shared.
DocumentEditingSession::CSVSnapshot::CSVSnapshot(const QList<QStringList>& rows,
                                                 const std::optional<CSVCellRange>& selection,
                                                 const CSVSnapshot* neighbour)
    : rowCount_(rows.size()), selection_(selection) {
  // Rounded up, so a partly filled last block is counted.
  blocks_.reserve((rows.size() + blockRows - 1) / blockRows);
  for (qsizetype start = 0; start < rows.size(); start += blockRows) {
    const qsizetype count = std::min(blockRows, rows.size() - start);
    const qsizetype index = blocks_.size();
    if (neighbour && index < neighbour->blocks_.size() && neighbour->blocks_[index].size() == count) {
      const QList<QStringList>& shared = neighbour->blocks_[index];
      bool same = true;
      for (qsizetype i = 0; same && i < count; ++i) same = isSameCSVRow(rows[start + i], shared[i]);
      if (same) {
        blocks_.append(shared);
        continue;
      }
    }
    blocks_.append(rows.mid(start, count));
  }
}

QList<QStringList> DocumentEditingSession::CSVSnapshot::rows() const {
  QList<QStringList> rows;
  rows.reserve(rowCount_);
  for (const QList<QStringList>& block : blocks_) rows.append(block);
  return rows;
}

qint64 DocumentEditingSession::columnCount() const {
  qsizetype widest = 0;
  for (const QStringList& row : rows_) widest = std::max(widest, row.size());
  return widest;
}

QString DocumentEditingSession::cell(qint64 row, qint64 column) const {
  if (row < 0 || row >= rows_.size()) return {};
  // value() gives an empty string for a column outside the row, negative ones included.
  return rows_[row].value(column);
}

void DocumentEditingSession::trimUndoStack() {
  // The oldest snapshots are at the front, so they are the ones dropped.
  if (csvUndoStack_.size() > undoLimit) csvUndoStack_.remove(0, csvUndoStack_.size() - undoLimit);
}

// Call it before changing rows_. A new edit also empties the redo stack, since those states no
// longer follow from the table. For other kinds of document nothing is recorded.
void DocumentEditingSession::pushUndoSnapshot() {
  if (kind_ != Kind::csv) return;
  const CSVSnapshot* previous = csvUndoStack_.isEmpty() ? nullptr : &csvUndoStack_.last();
  csvUndoStack_.append(CSVSnapshot(rows_, selectedRange_, previous));
  trimUndoStack();
  csvRedoStack_.clear();
}

// Moves one step between the stacks: the current table goes onto one as the top of the other is
// put in its place. Their combined length stays the same, so no trimming is needed here.
void DocumentEditingSession::restoreSnapshot(QList<CSVSnapshot>& from, QList<CSVSnapshot>& to) {
  if (from.isEmpty()) return;
  const CSVSnapshot taken = from.takeLast();
  // The current table differs from the one taken by one change: it shares the rest of its blocks.
  to.append(CSVSnapshot(rows_, selectedRange_, &taken));
  rows_ = taken.rows();
  selectedRange_ = taken.selection();
  emit changed();
}

void DocumentEditingSession::undo() { restoreSnapshot(csvUndoStack_, csvRedoStack_); }

void DocumentEditingSession::redo() { restoreSnapshot(csvRedoStack_, csvUndoStack_); }

void DocumentEditingSession::setCell(qint64 row, qint64 column, const QString& value, bool recordUndo) {
  if (row < 0 || row >= rows_.size() || column < 0) return;
  // No undo step and no signal when the value counts as equal; a column past the row's end is
  // compared as empty text.
  if (canonicallyEqual(rows_.at(row).value(column), value)) return;
  if (recordUndo) pushUndoSnapshot();
  // Taken after the snapshot: the non-const access detaches the row, and the history keeps the old
  // cells.
  QStringList& cells = rows_[row];
  while (cells.size() <= column) cells.append(QString());
  cells[column] = value;
  emit changed();
}

// Records an edit that is already in the table, such as one written by setCell with recordUndo
// off: the earlier row is rebuilt from the present one and the cell's previous text.
void DocumentEditingSession::recordCellEditUndo(qint64 row, qint64 column, const QString& previousValue) {
  if (row < 0 || row >= rows_.size() || column < 0 || kind_ != Kind::csv) return;
  QStringList before = rows_.at(row);
  while (before.size() <= column) before.append(QString());
  before[column] = previousValue;
  recordRowEditUndo(row, before);
}

void DocumentEditingSession::recordRowEditUndo(qint64 row, const QStringList& previousCells) {
  if (row < 0 || row >= rows_.size() || kind_ != Kind::csv) return;
  // Only this copy gets the old row. rows_ does not change, so no signal is sent, and the
  // untouched rows stay shared.
  QList<QStringList> table = rows_;
  table[row] = previousCells;
  const CSVSnapshot* previous = csvUndoStack_.isEmpty() ? nullptr : &csvUndoStack_.last();
  csvUndoStack_.append(CSVSnapshot(table, selectedRange_, previous));
  trimUndoStack();
  csvRedoStack_.clear();
}

// Puts a row back without an undo step of its own.
void DocumentEditingSession::restoreRow(qint64 row, const QStringList& cells) {
  if (row < 0 || row >= rows_.size() || rows_.at(row) == cells) return;
  rows_[row] = cells;
  emit changed();
}

qint64 DocumentEditingSession::insertRow(std::optional<qint64> after) {
  pushUndoSnapshot();
  // A new row is as wide as the widest one, and has one cell even in an empty table.
  const qint64 width = std::max<qint64>(columnCount(), 1);
  const qint64 count = rows_.size();
  // Clamped before adding one, so no index, however large, overflows.
  const qint64 position = after ? std::clamp<qint64>(*after, -1, count - 1) + 1 : count;
  // With three rows, after 0 gives position 1, after 10 is held at 2 and gives 3, and after -5 is
  // held at -1 and gives 0, the top.
  QStringList row;
  row.resize(width);
  rows_.insert(position, row);
  emit changed();
  return position;
}

void DocumentEditingSession::deleteRow(qint64 at) {
  if (at < 0 || at >= rows_.size()) return;
  pushUndoSnapshot();
  rows_.removeAt(at);
  // Deleting the last row leaves a table of one empty cell, not an empty table.
  if (rows_.isEmpty()) rows_.append(QStringList{QString()});
  emit changed();
}

void DocumentEditingSession::addColumn() {
  pushUndoSnapshot();
  // Without rows nothing could carry the new column, so one row with one cell is made.
  if (rows_.isEmpty()) {
    rows_.append(QStringList{QString()});
  } else {
    for (QStringList& row : rows_) row.append(QString());
  }
  emit changed();
}

void DocumentEditingSession::clearSelectedCells() {
  if (!selectedRange_) return;
  pushUndoSnapshot();
  const CSVCellRange range = *selectedRange_;
  // The selection may reach past the table, so it is cut to the existing rows here and to each
  // row's own length below. No cells are added.
  const qint64 lastRow = std::min<qint64>(range.bottom(), rows_.size() - 1);
  for (qint64 r = std::max<qint64>(range.top(), 0); r <= lastRow; ++r) {
    const qint64 lastColumn = std::min<qint64>(range.right(), rows_.at(r).size() - 1);
    for (qint64 c = std::max<qint64>(range.left(), 0); c <= lastColumn; ++c) {
      // Only cells that hold text are written, so untouched rows stay shared with the history.
      if (!rows_.at(r).at(c).isEmpty()) rows_[r][c] = QString();
    }
  }
  emit changed();
}

void DocumentEditingSession::transformSelection(const QString& transform) {
  std::function<QString(const QString&)> apply;
  if (transform == QLatin1String("uppercase")) {
    apply = UnicodeCase::upper;
  } else if (transform == QLatin1String("lowercase")) {
    apply = UnicodeCase::lower;
  } else if (transform == QLatin1String("trim")) {
    // QString's white space is Unicode's White_Space: spaces, tabs and every line break.
    apply = [](const QString& text) { return text.trimmed(); };
  }
  // An unknown transform name leaves apply empty and ends here, before an undo step is recorded.
  if (!selectedRange_ || !apply) return;
  pushUndoSnapshot();
  const CSVCellRange range = *selectedRange_;
  const qint64 lastRow = std::min<qint64>(range.bottom(), rows_.size() - 1);
  for (qint64 r = std::max<qint64>(range.top(), 0); r <= lastRow; ++r) {
    const qint64 lastColumn = std::min<qint64>(range.right(), rows_.at(r).size() - 1);
    for (qint64 c = std::max<qint64>(range.left(), 0); c <= lastColumn; ++c) {
      const QString& text = rows_.at(r).at(c);
      QString transformed = apply(text);
      // Unchanged cells are not written, because even writing equal text would detach the row from
      // the history. text refers into rows_ and is not used after the write.
      if (transformed != text) rows_[r][c] = std::move(transformed);
    }
  }
  emit changed();
}
