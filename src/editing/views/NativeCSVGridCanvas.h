#pragma once

#include "base/Clock.h"
#include "editing/CSVCellRange.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QRectF>
#include <QStringList>

#include <memory>
#include <optional>

class CSVOverlayTextField;
class DocumentEditingSession;
class QKeyEvent;
class QPainter;

// The spreadsheet grid of a CSV editing session, drawn cell by cell: a pinned header row of
// column letters, a pinned gutter of row numbers, the selection with its active cell, a moving
// dashed outline around the last copied range and a one-line editor laid over the cell being
// edited. Every change of the table goes through the session; the grid keeps only view state.
// It answers where a thread's quote stands in the table (the passage resolver of kind csv) for
// as long as it exists. Content coordinates put the corner at (0, 0), y growing downwards.
class NativeCSVGridCanvas : public QAbstractScrollArea {
  Q_OBJECT
 public:
  static constexpr double headerHeight = 32;
  static constexpr double rowHeight = 38;
  static constexpr double gutterWidth = 52;
  static constexpr double minimumColumnWidth = 170;
  // The copy outline moves one step this often.
  static constexpr Clock::Duration marqueeInterval = std::chrono::milliseconds(80);

  explicit NativeCSVGridCanvas(std::shared_ptr<DocumentEditingSession> session, QWidget* parent = nullptr);
  ~NativeCSVGridCanvas() override;

  DocumentEditingSession& session() const { return *session_; }

  // --- Layout and drawing.

  // Shares the visible width among the columns (never narrower than the minimum), sizes the
  // scrollable content and keeps the cell editor on its cell.
  void updateLayout();
  double columnWidth() const { return columnWidth_; }
  // The whole table's size with its headers, at least the visible area.
  QSizeF contentSize() const { return contentSize_; }
  // The part of the content the viewport shows.
  QRectF visibleRect() const;
  QRectF cellRect(qint64 row, qint64 column) const;
  // Scrolls so that the cell is visible and clear of the pinned header and gutter.
  void scrollCellIntoView(qint64 row, qint64 column);
  // The cell's text; "" outside the table or past the end of a short row.
  QString cellText(qint64 row, qint64 column) const;
  // Spreadsheet letters: A, …, Z, AA, …, ZZ, AAA; a negative column is named as column 0.
  static QString columnTitle(qint64 column);
  // The longest row's length, counted again only when the table changed.
  qint64 columnCount() const;
  qint64 rowCount() const;
  // Where a quote (tab-separated cells, one line per row) stands when it starts on a row of the
  // reader's page `pageIndex`: the union of its first and last cells in the window's
  // coordinates; none when it is not found on that page.
  std::optional<QRectF> passageRect(const QString& quote, int pageIndex) const;

  // --- Selection, keys, clipboard and in-place editing.

  // Every selection made with the mouse or the keys: it also drops the copy outline and any CSV
  // passage published as the selection.
  void select(const CSVCellCoordinate& anchor, const CSVCellCoordinate& extent);
  // The hook the window's key routing calls first while the grid has the focus: performs the
  // key and answers true when the grid takes it.
  bool handleKeyEvent(QKeyEvent& event);
  // Whether the key is one of the grid's own (what handleKeyEvent takes).
  static bool takesKey(const QKeyEvent& event);
  // Performs a key of the grid's table; false when the key is not the grid's.
  bool performKeyCommand(QKeyEvent& event);
  void moveSelection(qint64 rowDelta, qint64 columnDelta, bool extending);
  void tabToNextCell(bool backward);
  void copyCells();
  void pasteCells();
  // Opens the cell editor on a cell of an existing row (the column may lie past the row's end),
  // holding `initialText`, or the cell's text all selected without one.
  void beginEditing(qint64 row, qint64 column, const std::optional<QString>& initialText = std::nullopt);
  // Writes the editor's text as one undo step (when it changed) and hands the keys back.
  void endEditing(bool commit);
  // Leaves the cell as it was.
  void cancelEditing();

  std::optional<CSVCellCoordinate> editingCell() const { return editingCell_; }
  std::optional<CSVCellRange> copiedRange() const { return copiedRange_; }
  double dashPhase() const { return dashPhase_; }
  // The cell editor; null until the first edit.
  CSVOverlayTextField* editor() const { return editor_; }

  // --- Hit testing, in content coordinates.
  std::optional<qint64> column(double x) const;
  std::optional<qint64> row(double y) const;
  // The cell under the point, clamped into the table; none for a table without rows or columns.
  std::optional<CSVCellCoordinate> clampedCell(QPointF point) const;

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void paintCell(QPainter& painter, qint64 row, qint64 column) const;
  void paintHeaders(QPainter& painter, const QRectF& visible, qint64 firstRow, qint64 lastRow, qint64 firstColumn,
                    qint64 lastColumn) const;
  void paintMarquee(QPainter& painter) const;
  void press(QMouseEvent& event, bool doubleClick);
  bool quoteStandsAt(const QList<QStringList>& lines, qint64 row, qint64 column) const;
  void focusGrid();
  void placeEditor();
  CSVOverlayTextField& ensureEditor();
  QPointF contentPoint(QPointF viewportPoint) const;

  std::shared_ptr<DocumentEditingSession> session_;
  double columnWidth_ = minimumColumnWidth;
  QSizeF contentSize_;
  std::optional<CSVCellCoordinate> dragAnchor_;
  std::optional<CSVCellCoordinate> editingCell_;
  std::optional<CSVCellRange> copiedRange_;
  double dashPhase_ = 0;
  std::unique_ptr<Clock::RepeatingTimer> marqueeTimer_;
  CSVOverlayTextField* editor_ = nullptr;
  // The table the column count was taken from, shared with the session's: any edit of the
  // session's table detaches it from this copy, so a different data pointer means "count again"
  // and painting never walks every row.
  mutable QList<QStringList> countedRows_;
  mutable qint64 columnCount_ = 0;
};
