#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "editing/DocumentEditingSession.h"
#include "editing/NativePassageSelection.h"
#include "editing/views/CSVOverlayTextField.h"
#include "editing/views/NativeCSVGridCanvas.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <cmath>

namespace {
bool csvKeyTextIsTyped(const QString& text) {
  if (text.isEmpty()) return false;
  for (const char32_t scalar : text.toUcs4()) {
    if (QChar::category(scalar) == QChar::Other_Control) return false;
  }
  return true;
}

// The step a drag beyond the visible edge scrolls by: as far as the pointer went, at most a row.
int csvAutoscrollStep(double beyond, double limit) {
  return int(std::copysign(std::min(std::ceil(std::abs(beyond)), limit), beyond));
}
}  // namespace

void NativeCSVGridCanvas::select(const CSVCellCoordinate& anchor, const CSVCellCoordinate& extent) {
  session_->setSelectedRange(CSVCellRange{anchor, extent});
  // Without an outline the timer would only repaint.
  copiedRange_.reset();
  marqueeTimer_.reset();
  viewport()->update();
  NativePassageSelection::shared().clearValue(NativePassageSelection::Kind::csv);
}

std::optional<qint64> NativeCSVGridCanvas::column(double x) const {
  const double index = std::floor((x - gutterWidth) / columnWidth_);
  if (index < 0 || index >= double(columnCount())) return std::nullopt;
  return qint64(index);
}

std::optional<qint64> NativeCSVGridCanvas::row(double y) const {
  const double index = std::floor((y - headerHeight) / rowHeight);
  if (index < 0 || index >= double(rowCount())) return std::nullopt;
  return qint64(index);
}

std::optional<CSVCellCoordinate> NativeCSVGridCanvas::clampedCell(QPointF point) const {
  const qint64 rows = rowCount();
  const qint64 columns = columnCount();
  if (rows == 0 || columns == 0) return std::nullopt;
  const double r = std::clamp(std::floor((point.y() - headerHeight) / rowHeight), 0.0, double(rows - 1));
  const double c = std::clamp(std::floor((point.x() - gutterWidth) / columnWidth_), 0.0, double(columns - 1));
  return CSVCellCoordinate{qint64(r), qint64(c)};
}

void NativeCSVGridCanvas::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  press(*event, false);
}

void NativeCSVGridCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  press(*event, true);
}

void NativeCSVGridCanvas::press(QMouseEvent& event, bool doubleClick) {
  setFocus(Qt::MouseFocusReason);
  event.accept();
  const QPointF at = event.position();
  const QPointF point = contentPoint(at);
  // The header row and the gutter are pinned: their zones follow the viewport, not the content.
  const bool inHeader = at.y() < headerHeight;
  const bool inGutter = at.x() < gutterWidth;
  const qint64 rows = rowCount();
  const qint64 columns = columnCount();
  if (inHeader) {
    if (inGutter) {
      if (columns > 0 && rows > 0) select({0, 0}, {rows - 1, columns - 1});
    } else if (const std::optional<qint64> c = column(point.x()); c && rows > 0) {
      select({0, *c}, {rows - 1, *c});
    }
    return;
  }
  const std::optional<qint64> r = row(point.y());
  if (!r) return;
  if (inGutter) {
    if (columns > 0) select({*r, 0}, {*r, columns - 1});
    return;
  }
  const std::optional<qint64> c = column(point.x());
  if (!c) return;
  copiedRange_.reset();
  marqueeTimer_.reset();
  const CSVCellCoordinate clicked{*r, *c};
  const std::optional<CSVCellRange>& selection = session_->selectedRange();
  const CSVCellCoordinate anchor = (event.modifiers() & Qt::ShiftModifier) && selection ? selection->anchor : clicked;
  dragAnchor_ = anchor;
  select(anchor, clicked);
  if (doubleClick) beginEditing(clicked.row, clicked.column);
}

void NativeCSVGridCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragAnchor_ || !(event->buttons() & Qt::LeftButton)) return QAbstractScrollArea::mouseMoveEvent(event);
  // Dragging past an edge scrolls the table that way.
  const QPointF at = event->position();
  const QRectF area = viewport()->rect();
  if (at.x() < area.left() || at.x() > area.right()) {
    const double beyond = at.x() < area.left() ? at.x() - area.left() : at.x() - area.right();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + csvAutoscrollStep(beyond, columnWidth_));
  }
  if (at.y() < area.top() || at.y() > area.bottom()) {
    const double beyond = at.y() < area.top() ? at.y() - area.top() : at.y() - area.bottom();
    verticalScrollBar()->setValue(verticalScrollBar()->value() + csvAutoscrollStep(beyond, rowHeight));
  }
  if (const std::optional<CSVCellCoordinate> cell = clampedCell(contentPoint(at))) select(*dragAnchor_, *cell);
}

void NativeCSVGridCanvas::mouseReleaseEvent(QMouseEvent* event) {
  dragAnchor_.reset();
  QAbstractScrollArea::mouseReleaseEvent(event);
}

bool NativeCSVGridCanvas::takesKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  if (modifiers & Qt::ControlModifier)
    return QList<int>{Qt::Key_A, Qt::Key_C, Qt::Key_V, Qt::Key_Z}.contains(event.key());
  return QList<int>{Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab,   Qt::Key_Backtab, Qt::Key_Backspace, Qt::Key_Delete,
                    Qt::Key_Escape, Qt::Key_Left,  Qt::Key_Right, Qt::Key_Up,      Qt::Key_Down}
             .contains(event.key()) ||
         (!(modifiers & (Qt::MetaModifier | Qt::AltModifier)) && csvKeyTextIsTyped(event.text()));
}

bool NativeCSVGridCanvas::handleKeyEvent(QKeyEvent& event) {
  if (!takesKey(event)) return false;
  performKeyCommand(event);
  return true;
}

bool NativeCSVGridCanvas::performKeyCommand(QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const std::optional<CSVCellRange> selection = session_->selectedRange();
  if (modifiers & Qt::ControlModifier) {
    switch (event.key()) {
      case Qt::Key_C: copyCells(); return true;
      case Qt::Key_V: pasteCells(); return true;
      case Qt::Key_A:
        if (rowCount() > 0 && columnCount() > 0) select({0, 0}, {rowCount() - 1, columnCount() - 1});
        return true;
      case Qt::Key_Z:
        if (shift) {
          session_->redo();
        } else {
          session_->undo();
        }
        updateLayout();
        viewport()->update();
        return true;
      default: return false;
    }
  }
  switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (selection) beginEditing(selection->extent.row, selection->extent.column);
      return true;
    case Qt::Key_Tab: tabToNextCell(false); return true;
    case Qt::Key_Backtab: tabToNextCell(true); return true;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      session_->clearSelectedCells();
      copiedRange_.reset();
      marqueeTimer_.reset();
      viewport()->update();
      return true;
    case Qt::Key_Escape:
      copiedRange_.reset();
      marqueeTimer_.reset();
      viewport()->update();
      return true;
    case Qt::Key_Left: moveSelection(0, -1, shift); return true;
    case Qt::Key_Right: moveSelection(0, 1, shift); return true;
    case Qt::Key_Down: moveSelection(1, 0, shift); return true;
    case Qt::Key_Up: moveSelection(-1, 0, shift); return true;
    default: break;
  }
  if (selection && csvKeyTextIsTyped(event.text()) && !(modifiers & (Qt::MetaModifier | Qt::AltModifier))) {
    beginEditing(selection->extent.row, selection->extent.column, event.text());
    return true;
  }
  return false;
}

void NativeCSVGridCanvas::keyPressEvent(QKeyEvent* event) {
  if (performKeyCommand(*event)) {
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void NativeCSVGridCanvas::inputMethodEvent(QInputMethodEvent* event) {
  // Text composed by an input method starts an edit as typed text does.
  const std::optional<CSVCellRange>& selection = session_->selectedRange();
  if (selection && !event->commitString().isEmpty()) {
    beginEditing(selection->extent.row, selection->extent.column, event->commitString());
  }
  event->accept();
}

void NativeCSVGridCanvas::moveSelection(qint64 rowDelta, qint64 columnDelta, bool extending) {
  const qint64 rows = rowCount();
  const qint64 columns = columnCount();
  if (rows == 0 || columns == 0) return;
  const std::optional<CSVCellRange> selection = session_->selectedRange();
  const CSVCellCoordinate from = selection ? selection->extent : CSVCellCoordinate{0, 0};
  const CSVCellCoordinate to{std::clamp<qint64>(from.row + rowDelta, 0, rows - 1),
                             std::clamp<qint64>(from.column + columnDelta, 0, columns - 1)};
  const CSVCellCoordinate anchor = extending ? (selection ? selection->anchor : from) : to;
  select(anchor, to);
  scrollCellIntoView(to.row, to.column);
}

void NativeCSVGridCanvas::tabToNextCell(bool backward) {
  const qint64 rows = rowCount();
  const qint64 columns = columnCount();
  if (rows == 0 || columns == 0) return;
  const std::optional<CSVCellRange> selection = session_->selectedRange();
  CSVCellCoordinate cell = selection ? selection->extent : CSVCellCoordinate{0, 0};
  if (!backward) {
    if (cell.column + 1 < columns) {
      ++cell.column;
    } else {
      cell = {std::min(cell.row + 1, rows - 1), 0};
    }
  } else if (cell.column > 0) {
    --cell.column;
  } else {
    cell = {std::max<qint64>(cell.row - 1, 0), columns - 1};
  }
  select(cell, cell);
  scrollCellIntoView(cell.row, cell.column);
}

void NativeCSVGridCanvas::copyCells() {
  const std::optional<CSVCellRange> selection = session_->selectedRange();
  if (!selection) return;
  session_->copySelection();
  copiedRange_ = selection;
  dashPhase_ = 0;
  QPointer<NativeCSVGridCanvas> weak(this);
  marqueeTimer_ = Clock::shared().startRepeating(marqueeInterval, this, [weak] {
    if (!weak) return;
    weak->dashPhase_ -= 1;
    weak->viewport()->update();
  });
  viewport()->update();
}

void NativeCSVGridCanvas::pasteCells() {
  const std::optional<CSVCellRange> selection = session_->selectedRange();
  if (!selection) return;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return;
  const std::optional<CSVCellRange> pasted =
      session_->paste(data->text(), selection->extent.row, selection->extent.column);
  if (!pasted) return;
  session_->setSelectedRange(pasted);
  copiedRange_.reset();
  marqueeTimer_.reset();
  updateLayout();
  viewport()->update();
}

CSVOverlayTextField& NativeCSVGridCanvas::ensureEditor() {
  if (editor_) return *editor_;
  editor_ = new CSVOverlayTextField(viewport());
  editor_->hide();
  editor_->setFont(FontToken::make(12.5, QFont::Normal, FontToken::Design::monospaced));
  QPalette colours = editor_->palette();
  colours.setColor(QPalette::Base, Palette::paper().current());
  colours.setColor(QPalette::Text, Palette::ink().current());
  editor_->setPalette(colours);
  QPointer<NativeCSVGridCanvas> weak(this);
  editor_->onEscape = [weak] {
    if (weak) weak->cancelEditing();
  };
  editor_->onEndEditing = [weak] {
    if (weak) weak->endEditing(true);
  };
  return *editor_;
}

void NativeCSVGridCanvas::beginEditing(qint64 row, qint64 column, const std::optional<QString>& initialText) {
  if (row < 0 || row >= rowCount() || column < 0) return;
  CSVOverlayTextField& field = ensureEditor();
  editingCell_ = CSVCellCoordinate{row, column};
  // The appearance may have changed since the editor was made.
  QPalette colours = field.palette();
  colours.setColor(QPalette::Base, Palette::paper().current());
  colours.setColor(QPalette::Text, Palette::ink().current());
  field.setPalette(colours);
  field.setText(initialText.value_or(cellText(row, column)));
  placeEditor();
  field.show();
  field.setFocus(Qt::OtherFocusReason);
  if (initialText) {
    field.deselect();
    field.end(false);
  } else {
    field.selectAll();
  }
  viewport()->update();
}

void NativeCSVGridCanvas::endEditing(bool commit) {
  if (!editingCell_) return;
  const CSVCellCoordinate cell = *editingCell_;
  editingCell_.reset();
  // setCell writes nothing, and pads nothing, when the text is what the cell holds.
  if (commit && editor_) session_->setCell(cell.row, cell.column, editor_->text(), true);
  if (editor_) editor_->hide();
  focusGrid();
  viewport()->update();
}

void NativeCSVGridCanvas::cancelEditing() {
  if (!editingCell_) return;
  editingCell_.reset();
  if (editor_) editor_->hide();
  focusGrid();
  viewport()->update();
}
