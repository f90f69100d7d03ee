#pragma once

#include "base/Error.h"
#include "base/Store.h"
#include "editing/CSVCellRange.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// The working copy of one file the user edits in place: a Markdown, plain-text or code file as
// one text, or a CSV file as a table of rows. It reads the file once, when it opens, and writes
// it only when saved; it holds the saved state beside the edited one, the Markdown layout, the
// CSV selection and the CSV undo and redo history. Texts and cells are compared by canonical
// equivalence (after NFC normalisation), so an "é" typed in decomposed form over a composed one
// is no edit. Every change of a published field (`text`, `rows`, `markdownLayout`,
// `selectedRange`, `lastError`) emits changed(). Main thread only.
//
// Rows may differ in length: a cell beyond the end of its row reads as "" and is created, its row
// padded with empty cells, only when something is written to it.
class DocumentEditingSession : public Store {
  Q_OBJECT
 public:
  // Which content is edited and which editor shows it; plain text is edited as markdown.
  enum class Kind { markdown, csv, code };

  // The layout of the Markdown editor; its raw value is the title the editor offers it under.
  enum class MarkdownLayout { source, split, preview };
  static QString rawValue(MarkdownLayout layout);
  // Exactly "Source", "Split" or "Preview" (case-sensitive); none for anything else.
  static std::optional<MarkdownLayout> markdownLayoutFromRaw(const QString& raw);
  static const QList<MarkdownLayout>& allMarkdownLayouts();

  // One entry of the undo or redo history: the table and the selection of one moment. The rows
  // sit in blocks shared with the neighbouring snapshot wherever their rows are the same row
  // objects, so a snapshot that differs from the one before it in a few rows costs those rows'
  // blocks and a short list, never another list of every row of a large table.
  class CSVSnapshot {
   public:
    CSVSnapshot() = default;
    // Takes the table, sharing each block of `neighbour` that holds the same rows.
    CSVSnapshot(const QList<QStringList>& rows, const std::optional<CSVCellRange>& selection,
                const CSVSnapshot* neighbour);
    QList<QStringList> rows() const;
    qsizetype rowCount() const { return rowCount_; }
    const std::optional<CSVCellRange>& selection() const { return selection_; }

   private:
    static constexpr qsizetype blockRows = 256;
    QList<QList<QStringList>> blocks_;
    qsizetype rowCount_ = 0;
    std::optional<CSVCellRange> selection_;
  };

  // How many snapshots the undo history keeps; the oldest go first.
  static constexpr qsizetype undoLimit = 100;

  // Writes the bytes to the file in one atomic step (the old file stays whole on failure). The
  // session writes through one shared writer that tests replace to make a save fail.
  using FileWriter = std::function<Result<void>(const QString& path, const QByteArray& bytes)>;
  // Installs another writer (none puts the atomic file writer back); returns the one replaced.
  static FileWriter exchangeFileWriter(FileWriter writer);

  // Reads the file as UTF-8 (a leading byte-order mark is dropped) and opens a session in the
  // `split` layout with no selection, no error and empty histories; a CSV file's text becomes
  // the table. Fails, with no session, when the file cannot be read or is not valid UTF-8: a
  // save would otherwise write its text back in another encoding.
  static Result<std::shared_ptr<DocumentEditingSession>> open(const QUrl& fileURL, Kind kind);

  const QUrl& fileURL() const { return fileURL_; }
  Kind kind() const { return kind_; }
  // The file's text as opened, or the text the last successful save wrote.
  const QString& savedText() const { return savedText_; }
  // The table as opened or last saved; empty for markdown and code.
  const QList<QStringList>& savedRows() const { return savedRows_; }

  // The text being edited (markdown and code); a CSV session keeps the opened text here.
  const QString& text() const { return text_; }
  void setText(const QString& text) { assign(text_, text); }
  // The table being edited (csv); changed through the cell operations below.
  const QList<QStringList>& rows() const { return rows_; }
  MarkdownLayout markdownLayout() const { return markdownLayout_; }
  void setMarkdownLayout(MarkdownLayout layout) { assign(markdownLayout_, layout); }
  const std::optional<CSVCellRange>& selectedRange() const { return selectedRange_; }
  void setSelectedRange(const std::optional<CSVCellRange>& range) { assign(selectedRange_, range); }
  // Why the last save failed; none after a good save or a revert.
  const std::optional<QString>& lastError() const { return lastError_; }
  const QList<CSVSnapshot>& csvUndoStack() const { return csvUndoStack_; }
  const QList<CSVSnapshot>& csvRedoStack() const { return csvRedoStack_; }

  // Whether the content differs from the saved one: the table for csv, the text otherwise.
  bool hasUnsavedChanges() const;
  // What save writes: the CSV text of the table (LF line ends, quoted where needed) for csv,
  // the text otherwise.
  QString serializedContent() const;
  // Writes serializedContent() to the file as UTF-8 without a byte-order mark and makes it the
  // saved state; the histories, the selection and the layout stay. On failure `lastError` holds
  // the reason and the session stays dirty. A file changed on disk since it was opened or last
  // saved (by another program) is not overwritten: that save fails and the next one writes.
  Result<void> save();
  // Back to the saved state: both histories emptied and no error; selection and layout stay.
  void revert();
  // Puts edits kept elsewhere (a recovery copy) in place of the edited content, given in the form
  // save writes (CSV text for csv), leaving the saved state as it is; for csv one undo step.
  // `keptAt` says when the edits were kept. Answers whether the session now holds unsaved edits;
  // content that equals the saved one changes nothing and answers false.
  bool restoreEdits(const QString& content, const QDateTime& keptAt);
  // When the edits restored into this session were kept; none for a session that restored none.
  const std::optional<QDateTime>& restoredEditsKeptAt() const { return restoredEditsKeptAt_; }

  // An editor that holds typed text it has not copied into `text` yet registers how to copy it;
  // every dirty check calls flushPendingEdits() first, so that text counts as unsaved. The hook
  // lives as long as its owner; only the owner clears it.
  void setPendingEditsFlush(QObject* owner, std::function<void()> flush);
  void clearPendingEditsFlush(const QObject* owner);
  void flushPendingEdits();

  // --- CSV cells, rows and undo. Nothing here fails: rows and cells that do not exist are
  // skipped, and an operation with nothing to work on changes nothing.

  // The length of the longest row; 0 for an empty table.
  qint64 columnCount() const;
  // The cell's text, "" for a cell that does not exist.
  QString cell(qint64 row, qint64 column) const;
  // Writes one cell of an existing row, padding that row only. No change and no undo step when
  // the cell already holds the text (canonically) or the column is negative.
  void setCell(qint64 row, qint64 column, const QString& value, bool recordUndo);
  // Makes an in-place edit that wrote the cell without undo steps one undo step: records the
  // table with the cell's previous text. The caller checks that the text changed.
  void recordCellEditUndo(qint64 row, qint64 column, const QString& previousValue);
  // The same for an edit that may have padded its row: the undo step brings back the row
  // exactly as it was, its length included.
  void recordRowEditUndo(qint64 row, const QStringList& previousCells);
  // Puts an existing row back as it was, without an undo step: an in-place edit given up, or
  // typed back to where it began, leaves no padding behind. Nothing when the row is unchanged.
  void restoreRow(qint64 row, const QStringList& cells);
  // Inserts an empty row as wide as the table (at least one cell) after the row, or after the
  // last one without a row; the position is kept within the table. Returns the new row's index.
  qint64 insertRow(std::optional<qint64> after);
  // Removes an existing row; the last row gone leaves one row of one empty cell.
  void deleteRow(qint64 at);
  // One more empty cell at the end of every row (each row keeps its own length).
  void addColumn();
  // Empties the existing cells of the selection; with a selection it is one undo step.
  void clearSelectedCells();
  // "uppercase", "lowercase" (Unicode default case mappings, whatever the locale) or "trim"
  // (white space and line breaks at both ends) on the existing cells of the selection; with a
  // selection and a known word it is one undo step.
  void transformSelection(const QString& transform);
  void undo();
  void redo();
  // Records the table and selection as one undo step (csv only) and empties the redo history.
  void pushUndoSnapshot();

  // --- CSV clipboard forms, through the general clipboard as plain text.

  // The selection as tab-separated text (tabs and line feeds in cells become spaces; rows of
  // the rectangle beyond the table give no line); nothing without a selection.
  void copySelection() const;
  // Every row as tab-separated text, ragged rows kept ragged.
  void copySheet() const;
  // The table as a pipe table: the first row is the header, every row as wide as the widest
  // (at least one column); none for an empty table.
  std::optional<QString> markdownTable() const;
  // markdownTable() onto the clipboard; false for an empty table (the clipboard untouched) or
  // when the clipboard did not take the text.
  bool copyMarkdownTable() const;
  // Writes tab-separated text into the table with its first cell at (row, column) as one undo
  // step, growing the table to hold it and padding every row to its right edge; returns the
  // pasted rectangle. A negative start pastes nothing and answers none.
  std::optional<CSVCellRange> paste(const QString& text, qint64 row, qint64 column);

  // Texts equal under canonical equivalence.
  static bool canonicallyEqual(const QString& a, const QString& b);

 signals:
  // Asks this session's grid to scroll to the selection and take the keyboard.
  void focusGridRequested();

 private:
  // What identifies the file's content on disk without reading it.
  struct FileStamp {
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp stampOf(const QString& path);

  DocumentEditingSession(const QUrl& fileURL, Kind kind, const QString& text, FileStamp stamp);
  bool rowsMatchSaved() const;
  void restoreSnapshot(QList<CSVSnapshot>& from, QList<CSVSnapshot>& to);
  void trimUndoStack();
  void setLastError(const std::optional<QString>& error) { assign(lastError_, error); }

  QUrl fileURL_;
  Kind kind_;
  QString savedText_;
  QList<QStringList> savedRows_;
  QString text_;
  QList<QStringList> rows_;
  MarkdownLayout markdownLayout_ = MarkdownLayout::split;
  std::optional<CSVCellRange> selectedRange_;
  std::optional<QString> lastError_;
  QList<CSVSnapshot> csvUndoStack_;
  QList<CSVSnapshot> csvRedoStack_;
  // The file as opened or last written: a different stamp at save time means another program
  // changed it.
  FileStamp diskStamp_;
  std::optional<QDateTime> restoredEditsKeptAt_;
  mutable std::optional<bool> unsavedCache_;
  QPointer<QObject> pendingEditsOwner_;
  std::function<void()> flushPendingEdits_;
};
