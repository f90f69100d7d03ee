#include "editing/views/PreviewTextView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <QtMath>

#include <algorithm>
#include <utility>

namespace {
QString plainOf(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return text;
}
}  // namespace

PreviewTextView::PreviewTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setCursor(Qt::IBeamCursor);
  // Hovering a link shows where it leads.
  viewport()->setMouseTracking(true);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
}

int PreviewTextView::layoutWidth() const {
  const int width = viewport()->width();
  return width > 0 ? width : fallbackWidth;
}

void PreviewTextView::setDocument(QTextDocument* document) {
  QScrollBar* scroller = verticalScrollBar();
  const double share = scroller->maximum() > 0 ? double(scroller->value()) / scroller->maximum() : 0;
  document_ = document;
  selection_ = QTextCursor();
  selecting_ = false;
  updateScrollBars();
  scroller->setValue(int(share * scroller->maximum() + 0.5));
  viewport()->update();
  if (document_ && qRound(document_->pageSize().width()) != layoutWidth()) emit layoutWidthChanged(layoutWidth());
}

QString PreviewTextView::toPlainText() const { return document_ ? document_->toPlainText() : QString(); }

QString PreviewTextView::selectedText() const { return plainOf(selection_.selectedText()); }

void PreviewTextView::selectAll() {
  if (!document_) return;
  selection_ = QTextCursor(document_);
  selection_.select(QTextCursor::Document);
  viewport()->update();
}

void PreviewTextView::copy() const {
  if (selection_.hasSelection()) QGuiApplication::clipboard()->setText(selectedText());
}

void PreviewTextView::updateScrollBars() {
  // Laid out already: the size is read, never computed here.
  const QSizeF size = document_ ? document_->documentLayout()->documentSize() : QSizeF();
  const QSize shown = viewport()->size();
  verticalScrollBar()->setRange(0, std::max(0, qCeil(size.height()) - shown.height()));
  verticalScrollBar()->setPageStep(shown.height());
  horizontalScrollBar()->setRange(0, std::max(0, qCeil(size.width()) - shown.width()));
  horizontalScrollBar()->setPageStep(shown.width());
}

QPoint PreviewTextView::scrollOffset() const { return {horizontalScrollBar()->value(), verticalScrollBar()->value()}; }

int PreviewTextView::positionAt(const QPoint& point) const {
  if (!document_) return -1;
  return document_->documentLayout()->hitTest(QPointF(point + scrollOffset()), Qt::FuzzyHit);
}

void PreviewTextView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  painter.fillRect(event->rect(), palette().color(QPalette::Base));
  if (!document_) return;
  const QPoint offset = scrollOffset();
  painter.translate(-offset);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(event->rect().translated(offset));
  context.palette = palette();
  if (selection_.hasSelection()) {
    QAbstractTextDocumentLayout::Selection selected;
    selected.cursor = selection_;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    context.selections << selected;
  }
  painter.setClipRect(context.clip);
  document_->documentLayout()->draw(&painter, context);
}

void PreviewTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateScrollBars();
  if (document_ && qRound(document_->pageSize().width()) != layoutWidth()) emit layoutWidthChanged(layoutWidth());
}

bool PreviewTextView::showHeading(int index) {
  if (!document_ || index < 0) return false;
  int seen = 0;
  for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() <= 0 || seen++ != index) continue;
    const QRectF box = document_->documentLayout()->blockBoundingRect(block);
    verticalScrollBar()->setValue(qFloor(box.top()));
    return true;
  }
  return false;
}

QString PreviewTextView::linkAt(const QPoint& point) const {
  if (!document_) return {};
  return document_->documentLayout()->anchorAt(QPointF(point + scrollOffset()));
}

void PreviewTextView::hover(const QString& href) {
  if (href == hoveredLink_) return;
  hoveredLink_ = href;
  viewport()->setCursor(href.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
  if (href.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(QCursor::pos(), href, viewport());
  }
  emit linkHovered(href);
}

void PreviewTextView::mousePressEvent(QMouseEvent* event) {
  pressedLink_ = (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
                     ? linkAt(event->position().toPoint())
                     : QString();
  pressedAt_ = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  const int position = positionAt(event->position().toPoint());
  if (position < 0) return;
  if (event->modifiers() & Qt::ShiftModifier && !selection_.isNull()) {
    selection_.setPosition(position, QTextCursor::KeepAnchor);
  } else {
    selection_ = QTextCursor(document_);
    selection_.setPosition(position);
  }
  selecting_ = true;
  viewport()->update();
}

void PreviewTextView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) hover(linkAt(event->position().toPoint()));
  if (!pressedLink_.isEmpty() &&
      (event->position().toPoint() - pressedAt_).manhattanLength() >= QApplication::startDragDistance()) {
    pressedLink_.clear();  // a drag selects, it does not follow the link
  }
  if (!selecting_ || selection_.isNull()) return QAbstractScrollArea::mouseMoveEvent(event);
  const int position = positionAt(event->position().toPoint());
  if (position < 0) return;
  selection_.setPosition(position, QTextCursor::KeepAnchor);
  viewport()->update();
}

void PreviewTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) selecting_ = false;
  const QString link = std::exchange(pressedLink_, QString());
  if (!link.isEmpty() && linkAt(event->position().toPoint()) == link) {
    emit linkActivated(link, event->button() == Qt::MiddleButton || (event->modifiers() & Qt::ControlModifier));
    return;
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void PreviewTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  const int position = positionAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || position < 0) return QAbstractScrollArea::mouseDoubleClickEvent(event);
  selection_ = QTextCursor(document_);
  selection_.setPosition(position);
  selection_.select(QTextCursor::WordUnderCursor);
  viewport()->update();
}

void PreviewTextView::keyPressEvent(QKeyEvent* event) {
  if (event == QKeySequence::Copy) return copy();
  if (event == QKeySequence::SelectAll) return selectAll();
  QAbstractScrollArea::keyPressEvent(event);
}
