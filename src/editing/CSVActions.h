#pragma once

#include <QList>
#include <QString>

class DocumentEditingSession;
class StatusStore;

// The CSV action words typed after ":csv", run against the open CSV editing session. The word
// table is the one list of them: the command bar offers its rows as the arguments of "csv".
class CSVActions {
 public:
  struct Word {
    QString word;
    QString description;
  };
  // The eleven words, in the order the command bar offers them.
  static const QList<Word>& words();

  // Runs the word (compared lower-cased) on the session and reports on the status channel:
  // "CSV: " and the action as typed after an operation; "Open a CSV file first" without a CSV
  // session, "Choose a CSV action" for an unknown word, "Select a row first" for "delete-row"
  // without a selection, and a toast "Could not write Markdown to the clipboard" when
  // "copy-markdown" could not copy, each with no echo after it.
  static void run(const QString& action, DocumentEditingSession* session, StatusStore& status);

  // The row steps behind "add-row" and "delete-row", shared with the editor's header buttons.
  // A new empty row below the active cell's row (at the end without a selection), its first
  // cell selected and the grid asked to take the keyboard; returns the new row's index.
  static qint64 addRowBelow(DocumentEditingSession& session);
  // Deletes the active cell's row and selects column 0 of the row now there (or of the last
  // row); false, changing nothing, without a selection.
  static bool deleteActiveRow(DocumentEditingSession& session);
};
