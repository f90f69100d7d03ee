/*
 * Maps a typed action word to an operation on the CSV editing session and reports the outcome on
 * the status channel. run() first makes sure there is a CSV session, then compares the lower-cased
 * word; failures set their own message and return early, so the closing echo is reached only after
 * a dispatched operation. The two row helpers also move the selection, so that it points at a
 * sensible row after the table has changed.
 */
#include "editing/CSVActions.h"

#include "app/state/StatusStore.h"
#include "editing/DocumentEditingSession.h"

// The table is built on the first call and shared afterwards, so the returned reference stays
// valid. A new word needs both a row here and a branch in run().
const QList<CSVActions::Word>& CSVActions::words() {
  static const QList<Word> table = {
      {QStringLiteral("undo"), QStringLiteral("Undo the last CSV edit")},
      {QStringLiteral("redo"), QStringLiteral("Redo the last undone CSV edit")},
      {QStringLiteral("uppercase"), QStringLiteral("Uppercase selected cells")},
      {QStringLiteral("lowercase"), QStringLiteral("Lowercase selected cells")},
      {QStringLiteral("trim"), QStringLiteral("Trim whitespace in selected cells")},
      {QStringLiteral("clear"), QStringLiteral("Clear selected cells")},
      {QStringLiteral("add-row"), QStringLiteral("Insert a row below the active cell")},
      {QStringLiteral("delete-row"), QStringLiteral("Delete the active row")},
      {QStringLiteral("copy"), QStringLiteral("Copy selected cells as TSV")},
      {QStringLiteral("copy-sheet"), QStringLiteral("Copy the entire sheet as TSV for pasting")},
      {QStringLiteral("copy-markdown"), QStringLiteral("Copy the entire CSV as a Markdown table")},
  };
  return table;
}

void CSVActions::run(const QString& action, DocumentEditingSession* session, StatusStore& status) {
  if (!session || session->kind() != DocumentEditingSession::Kind::csv) {
    status.setCurrent(QStringLiteral("Open a CSV file first"));
    return;
  }
  const QString word = action.toLower();
  if (word == QLatin1String("undo")) {
    session->undo();
  } else if (word == QLatin1String("redo")) {
    session->redo();
  } else if (word == QLatin1String("uppercase") || word == QLatin1String("lowercase") ||
             word == QLatin1String("trim")) {
    // The lower-cased word itself tells the session which transformation to apply, so "TRIM"
    // arrives as "trim".
    session->transformSelection(word);
  } else if (word == QLatin1String("clear")) {
    session->clearSelectedCells();
  } else if (word == QLatin1String("add-row")) {
    addRowBelow(*session);
  } else if (word == QLatin1String("delete-row")) {
    if (!deleteActiveRow(*session)) {
      status.setCurrent(QStringLiteral("Select a row first"));
      return;
    }
  } else if (word == QLatin1String("copy")) {
    session->copySelection();
  } else if (word == QLatin1String("copy-sheet")) {
    session->copySheet();
  } else if (word == QLatin1String("copy-markdown")) {
    if (!session->copyMarkdownTable()) {
      status.setCurrentWithToast(QStringLiteral("Could not write Markdown to the clipboard"));
      return;
    }
  } else {
    status.setCurrent(QStringLiteral("Choose a CSV action"));
    return;
  }
  // Echoes the action as typed, so "Undo" reports "CSV: Undo".
  status.setCurrent(QStringLiteral("CSV: ") + action);
}

qint64 CSVActions::addRowBelow(DocumentEditingSession& session) {
  const std::optional<CSVCellRange>& selection = session.selectedRange();
  // The extent is the active cell, so its row counts even when the selection was dragged upwards.
  // Without a selection the session gets no row.
  const qint64 row = session.insertRow(selection ? std::optional(selection->extent.row) : std::nullopt);
  session.setSelectedRange(CSVCellRange{{row, 0}, {row, 0}});
  emit session.focusGridRequested();
  return row;
}

bool CSVActions::deleteActiveRow(DocumentEditingSession& session) {
  if (!session.selectedRange()) return false;
  // The row number is copied before the deletion, so the steps below do not depend on what the
  // edit does to the selection.
  const qint64 deleted = session.selectedRange()->extent.row;
  session.deleteRow(deleted);
  // Keeps the selection inside the shorter table. Deleting row 4 of five rows leaves four, so
  // min(4, 3) selects row 3; deleting row 1 stays on 1, and an emptied table gives row 0.
  const qint64 row = std::min(deleted, std::max<qint64>(session.rows().size() - 1, 0));
  session.setSelectedRange(CSVCellRange{{row, 0}, {row, 0}});
  return true;
}
