#include "editing/views/NativeCSVGridCanvas.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "documents/CSVDriver.h"
#include "editing/DocumentEditingSession.h"
#include "editing/NativePassageSelection.h"
#include "editing/views/CSVOverlayTextField.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

namespace {
const QFont& csvGridFont(bool semibold) {
  static const QFont regular = FontToken::make(12.5, QFont::Normal, FontToken::Design::monospaced);
  static const QFont bold = FontToken::make(12.5, QFont::DemiBold, FontToken::Design::monospaced);
  return semibold ? bold : regular;
}

// The grid registered last owns the csv resolver; a grid destroyed after a newer one registered
// (the editor of the session before, deleted later) leaves the newer grid's resolver in place.
QPointer<NativeCSVGridCanvas>& csvResolverOwner() {
  static QPointer<NativeCSVGridCanvas> owner;
  return owner;
}

// A cell as the session's tab-separated copy writes it, which is the form quotes arrive in.
QString csvQuotedCell(QString text) {
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// One line of a cell as drawn: line breaks inside it would push the text out of its box.
QString csvShownCell(QString text) {
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

void drawCSVGridText(QPainter& painter, const QRectF& box, const QString& text, bool secondary, bool semibold,
                     bool centered) {
  const QFont& font = csvGridFont(semibold);
  painter.setFont(font);
  painter.setPen(secondary ? Palette::mutedInk().current() : Palette::ink().current());
  const QFontMetricsF metrics(font);
  const QString shown = metrics.elidedText(csvShownCell(text), Qt::ElideRight, box.width());
  painter.drawText(box, int(Qt::AlignVCenter | (centered ? Qt::AlignHCenter : Qt::AlignLeft)) | Qt::TextSingleLine,
                   shown);
}
}  // namespace

NativeCSVGridCanvas::NativeCSVGridCanvas(std::shared_ptr<DocumentEditingSession> session, QWidget* parent)
    : QAbstractScrollArea(parent), session_(std::move(session)) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Typed characters start an edit, so the window's bare-key shortcuts leave them to the grid.
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setMouseTracking(false);
  viewport()->setAutoFillBackground(false);

  connect(session_.get(), &DocumentEditingSession::changed, this, [this] {
    updateLayout();
    viewport()->update();
  });
  connect(session_.get(), &DocumentEditingSession::focusGridRequested, this, [this] {
    updateLayout();
    if (const std::optional<CSVCellRange>& selection = session_->selectedRange())
      scrollCellIntoView(selection->extent.row, selection->extent.column);
    viewport()->update();
    focusGrid();
  });

  QPointer<NativeCSVGridCanvas> weak(this);
  csvResolverOwner() = this;
  NativePassageSelection::shared().setResolver(NativePassageSelection::Kind::csv,
                                               [weak](const QString& quote, int pageIndex) -> std::optional<QRectF> {
                                                 if (!weak) return std::nullopt;
                                                 return weak->passageRect(quote, pageIndex);
                                               });
  updateLayout();
  // Once the grid is in its window and sized, it takes the keys.
  QTimer::singleShot(0, this, [this] {
    updateLayout();
    focusGrid();
  });
}

NativeCSVGridCanvas::~NativeCSVGridCanvas() {
  // The editor loses the focus as the widgets go, after this object is no longer a grid.
  if (editor_) {
    editor_->onEscape = nullptr;
    editor_->onEndEditing = nullptr;
  }
  NativePassageSelection& passages = NativePassageSelection::shared();
  passages.clearValue(NativePassageSelection::Kind::csv);
  if (csvResolverOwner() == this || csvResolverOwner().isNull()) passages.unregister(NativePassageSelection::Kind::csv);
}

qint64 NativeCSVGridCanvas::rowCount() const { return session_->rows().size(); }

qint64 NativeCSVGridCanvas::columnCount() const {
  const QList<QStringList>& rows = session_->rows();
  if (rows.constData() != countedRows_.constData() || rows.size() != countedRows_.size()) {
    countedRows_ = rows;
    columnCount_ = session_->columnCount();
  }
  return columnCount_;
}

QRectF NativeCSVGridCanvas::visibleRect() const {
  return QRectF(horizontalScrollBar()->value(), verticalScrollBar()->value(), viewport()->width(),
                viewport()->height());
}

QPointF NativeCSVGridCanvas::contentPoint(QPointF viewportPoint) const {
  return viewportPoint + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF NativeCSVGridCanvas::cellRect(qint64 row, qint64 column) const {
  return QRectF(gutterWidth + double(column) * columnWidth_, headerHeight + double(row) * rowHeight, columnWidth_,
                rowHeight);
}

void NativeCSVGridCanvas::updateLayout() {
  const double visibleWidth = viewport()->width();
  const double visibleHeight = viewport()->height();
  const double columns = double(std::max<qint64>(columnCount(), 1));
  columnWidth_ = std::max((visibleWidth - gutterWidth) / columns, minimumColumnWidth);
  contentSize_ = QSizeF(std::max(visibleWidth, gutterWidth + columns * columnWidth_),
                        std::max(visibleHeight, headerHeight + double(std::max<qint64>(rowCount(), 1)) * rowHeight));
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setRange(0, int(std::ceil(contentSize_.width() - visibleWidth)));
  horizontal->setPageStep(int(visibleWidth));
  horizontal->setSingleStep(int(minimumColumnWidth / 4));
  QScrollBar* vertical = verticalScrollBar();
  vertical->setRange(0, int(std::ceil(contentSize_.height() - visibleHeight)));
  vertical->setPageStep(int(visibleHeight));
  vertical->setSingleStep(int(rowHeight));
  placeEditor();
}

void NativeCSVGridCanvas::placeEditor() {
  if (!editor_ || !editingCell_) return;
  const QRectF cell = cellRect(editingCell_->row, editingCell_->column).adjusted(2, 2, -2, -2);
  editor_->setGeometry(cell.translated(-visibleRect().topLeft()).toRect());
}

void NativeCSVGridCanvas::scrollCellIntoView(qint64 row, qint64 column) {
  // The cell and the room the pinned header and gutter take above and left of it: a cell reached
  // upwards or leftwards stays clear of them, one reached downwards or rightwards shows whole.
  const QRectF cell = cellRect(row, column);
  const QRectF target = cell.adjusted(-gutterWidth, -headerHeight, 0, 0);
  const QRectF visible = visibleRect();
  QScrollBar* horizontal = horizontalScrollBar();
  if (target.left() < visible.left()) {
    horizontal->setValue(int(std::floor(target.left())));
  } else if (target.right() > visible.right()) {
    horizontal->setValue(int(std::ceil(std::min(target.right() - visible.width(), target.left()))));
  }
  QScrollBar* vertical = verticalScrollBar();
  if (target.top() < visible.top()) {
    vertical->setValue(int(std::floor(target.top())));
  } else if (target.bottom() > visible.bottom()) {
    vertical->setValue(int(std::ceil(std::min(target.bottom() - visible.height(), target.top()))));
  }
}

QString NativeCSVGridCanvas::cellText(qint64 row, qint64 column) const { return session_->cell(row, column); }

QString NativeCSVGridCanvas::columnTitle(qint64 column) { return csvColumnLetters(column); }

bool NativeCSVGridCanvas::quoteStandsAt(const QList<QStringList>& lines, qint64 row, qint64 column) const {
  if (row + lines.size() > rowCount()) return false;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QStringList& cells = lines.at(i);
    for (qsizetype j = 0; j < cells.size(); ++j) {
      if (csvQuotedCell(cellText(row + i, column + j)) != cells.at(j)) return false;
    }
  }
  return true;
}

std::optional<QRectF> NativeCSVGridCanvas::passageRect(const QString& quote, int pageIndex) const {
  // An empty quote would "stand" in the first empty cell.
  if (quote.isEmpty() || pageIndex < 0) return std::nullopt;
  QList<QStringList> lines;
  qsizetype widest = 0;
  for (const QString& line : quote.split(QLatin1Char('\n'))) {
    lines.append(line.split(QLatin1Char('\t')));
    widest = std::max(widest, lines.last().size());
  }
  // The quote starts on some row of the reader's page (a thread made while reading names it).
  const qint64 firstRow = qint64(pageIndex) * CSVDriver::kRowsPerPage;
  const qint64 lastRow = std::min<qint64>(firstRow + CSVDriver::kRowsPerPage, rowCount()) - 1;
  const qint64 columns = std::max<qint64>(columnCount(), 1);
  for (qint64 row = firstRow; row <= lastRow; ++row) {
    for (qint64 column = 0; column < columns; ++column) {
      if (!quoteStandsAt(lines, row, column)) continue;
      const QRectF bounds = cellRect(row, column).united(cellRect(row + lines.size() - 1, column + widest - 1));
      // Content to viewport to window coordinates.
      const QRectF inViewport = bounds.translated(-visibleRect().topLeft());
      return inViewport.translated(viewport()->mapTo(window(), QPoint(0, 0)));
    }
  }
  return std::nullopt;
}

void NativeCSVGridCanvas::focusGrid() {
  if (isVisible()) setFocus(Qt::OtherFocusReason);
}

bool NativeCSVGridCanvas::event(QEvent* event) {
  // Keys the grid takes are not shortcuts of the window while it has the focus.
  if (event->type() == QEvent::ShortcutOverride && takesKey(*static_cast<QKeyEvent*>(event))) {
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

bool NativeCSVGridCanvas::focusNextPrevChild(bool) {
  // Tab and Shift+Tab move between cells (keyPressEvent), never out of the grid.
  return false;
}

QVariant NativeCSVGridCanvas::inputMethodQuery(Qt::InputMethodQuery query) const {
  if (query == Qt::ImEnabled) return true;
  if (query == Qt::ImCursorRectangle && session_->selectedRange()) {
    const CSVCellCoordinate active = session_->selectedRange()->extent;
    return cellRect(active.row, active.column).translated(-visibleRect().topLeft());
  }
  return QAbstractScrollArea::inputMethodQuery(query);
}

void NativeCSVGridCanvas::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateLayout();
}

bool NativeCSVGridCanvas::viewportEvent(QEvent* event) {
  // Scroll bars coming and going resize the viewport without resizing the grid.
  const bool handled = QAbstractScrollArea::viewportEvent(event);
  if (event->type() == QEvent::Resize) updateLayout();
  return handled;
}

void NativeCSVGridCanvas::scrollContentsBy(int, int) {
  updateLayout();
  viewport()->update();
  // Passage marks drawn over the grid follow the scroll.
  emit NativePassageSelection::shared().viewportGeometryChanged();
}

void NativeCSVGridCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRectF visible = visibleRect();
  painter.translate(-visible.topLeft());
  painter.fillRect(QRectF(event->rect()).translated(visible.topLeft()), Palette::paper().current());
  const qint64 columns = columnCount();
  if (columns == 0) {
    drawCSVGridText(painter, QRectF(24, 24, std::max(visible.right() - 24, 1.0), rowHeight),
                    QStringLiteral("Add a column to begin editing"), true, false, false);
    return;
  }
  const double width = columnWidth_;
  const qint64 firstRow = std::max<qint64>(0, qint64(std::floor((visible.top() - headerHeight) / rowHeight)));
  const qint64 lastRow =
      std::min<qint64>(rowCount() - 1, qint64(std::ceil((visible.bottom() - headerHeight) / rowHeight)));
  const qint64 firstColumn = std::max<qint64>(0, qint64(std::floor((visible.left() - gutterWidth) / width)));
  const qint64 lastColumn = std::min<qint64>(columns - 1, qint64(std::ceil((visible.right() - gutterWidth) / width)));
  painter.setRenderHint(QPainter::Antialiasing);
  for (qint64 r = firstRow; r <= lastRow; ++r) {
    for (qint64 c = firstColumn; c <= lastColumn; ++c) paintCell(painter, r, c);
  }
  paintHeaders(painter, visible, firstRow, lastRow, firstColumn, lastColumn);
  paintMarquee(painter);
}

void NativeCSVGridCanvas::paintCell(QPainter& painter, qint64 row, qint64 column) const {
  const QRectF rect = cellRect(row, column);
  const CSVCellCoordinate cell{row, column};
  const std::optional<CSVCellRange>& selection = session_->selectedRange();
  const bool selected = selection && selection->contains(cell);
  const bool active = selection && selection->extent == cell;
  if (selected) {
    painter.fillRect(rect, withAlpha(Palette::accent(), active ? 0.2 : 0.11));
  } else if (row == 0) {
    painter.fillRect(rect, withAlpha(Palette::accent(), 0.08));
  }
  painter.setBrush(Qt::NoBrush);
  if (active) {
    painter.setPen(QPen(Palette::accent(), 1.5));
    painter.drawRect(rect.adjusted(0.75, 0.75, -0.75, -0.75));
  } else {
    painter.setPen(QPen(withAlpha(Palette::hairline().current(), 0.78), 0.5));
    painter.drawRect(rect.adjusted(0.25, 0.25, -0.25, -0.25));
  }
  if (editingCell_ == cell) return;
  const QString text = cellText(row, column);
  if (!text.isEmpty()) drawCSVGridText(painter, rect.adjusted(10, 0, -10, 0), text, false, row == 0, false);
}

void NativeCSVGridCanvas::paintHeaders(QPainter& painter, const QRectF& visible, qint64 firstRow, qint64 lastRow,
                                       qint64 firstColumn, qint64 lastColumn) const {
  const QColor fill = Palette::surface().current();
  const QPen rule(Palette::hairline().current(), 1);
  const auto header = [&](const QRectF& rect, const QString& title, bool semibold) {
    painter.fillRect(rect, fill);
    painter.setPen(rule);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    drawCSVGridText(painter, rect, title, true, semibold, true);
  };
  for (qint64 r = firstRow; r <= lastRow; ++r) {
    header(QRectF(visible.left(), headerHeight + double(r) * rowHeight, gutterWidth, rowHeight), QString::number(r + 1),
           false);
  }
  for (qint64 c = firstColumn; c <= lastColumn; ++c) {
    header(QRectF(gutterWidth + double(c) * columnWidth_, visible.top(), columnWidth_, headerHeight), columnTitle(c),
           true);
  }
  header(QRectF(visible.left(), visible.top(), gutterWidth, headerHeight), QStringLiteral("▦"), false);
}

void NativeCSVGridCanvas::paintMarquee(QPainter& painter) const {
  if (!copiedRange_) return;
  const QRectF outline = cellRect(copiedRange_->top(), copiedRange_->left())
                             .united(cellRect(copiedRange_->bottom(), copiedRange_->right()))
                             .adjusted(1, 1, -1, -1);
  constexpr double lineWidth = 1.5;
  QPen pen(Palette::accent(), lineWidth);
  // The pen's dash lengths and offset count in line widths: 5 on, 3 off.
  pen.setDashPattern({5 / lineWidth, 3 / lineWidth});
  pen.setDashOffset(dashPhase_ / lineWidth);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(outline);
}
