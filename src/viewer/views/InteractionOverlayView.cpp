/*
 * Lets the user drag out a region over the document and outlines the selected one. sync() copies
 * the mode and the selection from UIStore; outside the mode, mouse input passes through and an
 * unfinished drag is dropped. Within it, press, move and release build a band, and a finished drag
 * goes through the controller to the onSelection_ handler. The outline is kept in widget
 * coordinates, so it must be worked out again when the viewport, the PDF view or the overlay's
 * size changes. Signals from the controller and the PDF view are gathered into one queued refresh,
 * and painting draws only what is stored.
 */
#include "viewer/views/InteractionOverlayView.h"

#include "app/state/UIStore.h"
#include "app/style/Palette.h"
#include "platform/pdf/PdfViewSurface.h"
#include "platform/pdf/views/PdfView.h"
#include "viewer/DocumentViewportController.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <cmath>

namespace {
// Accepts opposite corners in either order: (30, 40) and (10, 70) give a rectangle at (10, 40), 20
// wide and 30 high.
QRectF spanned(QPointF a, QPointF b) {
  return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                QSizeF(std::abs(a.x() - b.x()), std::abs(a.y() - b.y())));
}

// Qt counts dashes in line widths.
QPen dashedPen(const QColor& color, const QList<qreal>& dashes) {
  QPen pen(color, InteractionOverlayView::lineWidth);
  QList<qreal> pattern;
  for (qreal length : dashes) pattern.append(length / InteractionOverlayView::lineWidth);
  pen.setDashPattern(pattern);
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

void assertMainThread(const QObject* object) { Q_ASSERT(object->thread() == QThread::currentThread()); }
}  // namespace

InteractionOverlayView::InteractionOverlayView(UIStore& ui, QWidget* parent)
    : InteractionOverlayView(ui, DocumentViewportController::shared(), parent) {}

InteractionOverlayView::InteractionOverlayView(UIStore& ui, DocumentViewportController& controller, QWidget* parent)
    : QWidget(parent), ui_(ui), controller_(controller) {
  setObjectName(QStringLiteral("interactionOverlay"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  connect(&ui_, &UIStore::changed, this, &InteractionOverlayView::sync);
  connect(&controller_, &DocumentViewportController::viewportGeometryChanged, this,
          &InteractionOverlayView::queueRegionRefresh);
  connect(&controller_, &DocumentViewportController::viewportChanged, this,
          &InteractionOverlayView::queueRegionRefresh);
  connect(&controller_, &DocumentViewportController::pdfViewChanged, this, [this] {
    observePdfView();
    queueRegionRefresh();
  });
  observePdfView();
  sync();
}

InteractionOverlayView::~InteractionOverlayView() {
  // Whatever ends the overlay, the cursor stack stays balanced.
  if (crosshairCursorPushed_) QGuiApplication::restoreOverrideCursor();
}

void InteractionOverlayView::observePdfView() {
  PdfViewSurface* surface = controller_.pdfView();
  QObject* object = surface ? surface->surfaceObject() : nullptr;
  // Two nulls match as well, but a list that still has entries then belongs to an earlier view and
  // has to be cleared first.
  if (object == observedPdfView_.data() && (object || pdfViewConnections_.isEmpty())) return;
  for (const QMetaObject::Connection& connection : pdfViewConnections_) disconnect(connection);
  pdfViewConnections_.clear();
  observedPdfView_ = object;
  // A surface of another type gets no connections of its own; the controller's signals still
  // trigger refreshes for it.
  if (auto* view = qobject_cast<PdfView*>(object)) {
    pdfViewConnections_ = {
        connect(view, &PdfView::currentPageChanged, this, &InteractionOverlayView::queueRegionRefresh),
        connect(view, &PdfView::scaleChanged, this, &InteractionOverlayView::queueRegionRefresh),
        connect(view, &PdfView::layoutChanged, this, &InteractionOverlayView::queueRegionRefresh),
    };
  }
}

void InteractionOverlayView::sync() {
  assertMainThread(this);
  selectionMode_ = ui_.visualRegionSelectionMode();
  setAttribute(Qt::WA_TransparentForMouseEvents, !selectionMode_);
  if (selectionMode_) {
    setCursor(Qt::CrossCursor);
  } else {
    unsetCursor();
    dragStart_.reset();
    dragCurrent_.reset();
    refreshDragPath();
  }
  updateCrosshairCursor();
  selectedRegion_ = ui_.visualRegionSelection();
  refreshSelectedRegionPath();
}

// Keeps at most one entry of this overlay on the application's cursor stack. The flag records that
// entry: while it is set the cursor is changed in place, and it is popped once the mode ends or
// the overlay is hidden. A second push would leave the cross behind after the single restore.
void InteractionOverlayView::updateCrosshairCursor() {
  const bool wanted = selectionMode_ && isVisible();
  if (wanted && crosshairCursorPushed_) {
    QGuiApplication::changeOverrideCursor(Qt::CrossCursor);
  } else if (wanted) {
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    crosshairCursorPushed_ = true;
  } else if (crosshairCursorPushed_) {
    QGuiApplication::restoreOverrideCursor();
    crosshairCursorPushed_ = false;
  }
}

std::optional<QRectF> InteractionOverlayView::dragBand() const {
  if (!dragStart_ || !dragCurrent_) return std::nullopt;
  return spanned(*dragStart_, *dragCurrent_);
}

void InteractionOverlayView::refreshDragPath() { update(); }

void InteractionOverlayView::refreshSelectedRegionPath() {
  // Stays empty without a selection, without a window rectangle from the controller, or when the
  // region is out of reach, and so clears an old outline.
  std::optional<QRectF> path;
  if (selectedRegion_ && window()) {
    if (const auto inWindow = controller_.windowRect(selectedRegion_->pageRect, selectedRegion_->pageIndex)) {
      const QPointF low = mapFrom(window(), inWindow->topLeft());
      const QPointF high = mapFrom(window(), inWindow->bottomRight());
      // The corners may arrive in either vertical order, so the rectangle is normalized before the
      // intersection test.
      const QRectF rect = QRectF(low, high).normalized();
      // Grown by outlineReach, so a region just past the edge keeps its outline while part of the
      // stroke may still show.
      const QRectF reach = QRectF(this->rect()).adjusted(-outlineReach, -outlineReach, outlineReach, outlineReach);
      if (reach.intersects(rect)) path = rect;
    }
  }
  if (path != selectedRegionPath_) {
    selectedRegionPath_ = path;
    update();
  }
}

void InteractionOverlayView::queueRegionRefresh() {
  if (regionRefreshQueued_) return;
  regionRefreshQueued_ = true;
  // However many changes arrive within one turn of the event loop, the outline is worked out
  // once, after them; a queued call to a destroyed overlay is dropped.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before the work, so a change that arrives during the refresh queues another one.
        regionRefreshQueued_ = false;
        ++regionRefreshCount_;
        observePdfView();
        refreshSelectedRegionPath();
      },
      Qt::QueuedConnection);
}

void InteractionOverlayView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The outline first, so the band of a new drag is drawn over it.
  if (selectedRegionPath_) {
    painter.setPen(dashedPen(withAlpha(orange(), outlineStrokeAlpha), outlineDashes()));
    painter.setBrush(withAlpha(orange(), outlineFillAlpha));
    painter.drawRect(*selectedRegionPath_);
  }
  if (const auto band = dragBand()) {
    painter.setPen(dashedPen(withAlpha(orange(), bandStrokeAlpha), bandDashes()));
    painter.setBrush(withAlpha(orange(), bandFillAlpha));
    painter.drawRect(*band);
  }
}

void InteractionOverlayView::mousePressEvent(QMouseEvent* event) {
  assertMainThread(this);
  if (!selectionMode_ || event->button() != Qt::LeftButton) {
    // In the mode, other buttons are accepted and stop here instead of passing to the parent
    // widget.
    event->setAccepted(selectionMode_);
    return;
  }
  updateCrosshairCursor();
  dragStart_ = event->position();
  dragCurrent_ = event->position();
  refreshDragPath();
}

void InteractionOverlayView::mouseMoveEvent(QMouseEvent* event) {
  assertMainThread(this);
  if (!selectionMode_ || !dragStart_) {
    event->setAccepted(selectionMode_);
    return;
  }
  dragCurrent_ = event->position();
  refreshDragPath();
}

void InteractionOverlayView::mouseReleaseEvent(QMouseEvent* event) {
  assertMainThread(this);
  if (!selectionMode_ || !dragStart_ || event->button() != Qt::LeftButton) {
    event->setAccepted(selectionMode_);
    return;
  }
  dragCurrent_ = event->position();
  // Copied because both points are reset before the handler runs; whatever it changes, no finished
  // band is left to draw.
  const QPointF start = *dragStart_;
  const QPointF end = *dragCurrent_;
  dragStart_.reset();
  dragCurrent_.reset();
  refreshDragPath();
  const QRectF dragged = spanned(start, end);
  // Both sides must reach the minimum: if that were 4, a drag of 50 by 2 would be dropped, as
  // would a plain click at 0 by 0.
  if (dragged.width() < minimumDragSide || dragged.height() < minimumDragSide || !window()) return;
  // The controller takes window coordinates, so the original corners are mapped and spanned again.
  const QRectF inWindow = spanned(mapTo(window(), start), mapTo(window(), end));
  const std::optional<VisualRegionSelection> selection = controller_.regionSelection(inWindow);
  // The handler may change the mode and the region, which this overlay then follows.
  if (selection && onSelection_) onSelection_(*selection);
}

void InteractionOverlayView::mouseDoubleClickEvent(QMouseEvent* event) {
  // A second click in the mode begins a drag like the first.
  if (selectionMode_) {
    mousePressEvent(event);
    return;
  }
  event->ignore();
}

// In the mode the wheel event ends here; otherwise it goes on to the parent widget.
void InteractionOverlayView::wheelEvent(QWheelEvent* event) { event->setAccepted(selectionMode_); }

void InteractionOverlayView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refreshSelectedRegionPath();
  refreshDragPath();
}

void InteractionOverlayView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  updateCrosshairCursor();
  refreshSelectedRegionPath();
}

void InteractionOverlayView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The overlay no longer counts as visible here, so the cursor is restored even if the mode stays
  // on; showEvent() pushes it again.
  updateCrosshairCursor();
}
