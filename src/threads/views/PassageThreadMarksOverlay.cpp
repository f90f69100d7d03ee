/*
 * Places a disc in the page margin, and a box around the quote, for the passage threads on screen,
 * and passes hovering and presses on them to the store and the controller. Signals from the store,
 * the viewport and the PDF view, as well as resizing and hovering, lead to refresh(), which
 * rebuilds marks_ from scratch. The mask, the hit test and the painting all read marks_, so they
 * agree on where a thread stands. refresh() also publishes the anchors to the store, whose change
 * signal leads back to refresh(); a flag and a comparison with the last list keep that from
 * looping.
 */
#include "threads/views/PassageThreadMarksOverlay.h"

#include "app/style/Palette.h"
#include "editing/NativePassageSelection.h"
#include "platform/pdf/PdfViewSurface.h"
#include "platform/pdf/views/PdfView.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <cmath>

PassageThreadMarksOverlay::PassageThreadMarksOverlay(PassageThreadStore& store, PassageThreadController& controller,
                                                     DocumentViewportController& viewport, QWidget* parent)
    : QWidget(parent), store_(&store), controller_(controller), viewport_(viewport) {
  setObjectName(QStringLiteral("threadMarks"));
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  // Without tracking, move events come only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  connect(&store, &Store::changed, this, [this] {
    if (!store_) return;
    // Only the shown threads keep their place in the cache.
    QSet<QString> ids;
    for (const PassageThread& thread : store_->threads()) ids.insert(thread.id);
    anchorCache_.removeIf([&](const auto& entry) { return !ids.contains(entry.key()); });
    refresh();
  });
  connect(&viewport, &DocumentViewportController::viewportChanged, this, &PassageThreadMarksOverlay::refresh);
  connect(&viewport, &DocumentViewportController::viewportGeometryChanged, this, &PassageThreadMarksOverlay::refresh);
  connect(&viewport, &DocumentViewportController::pdfViewChanged, this, [this] {
    followPdfView();
    refresh();
  });
  connect(&NativePassageSelection::shared(), &NativePassageSelection::viewportGeometryChanged, this,
          &PassageThreadMarksOverlay::refresh);
  followPdfView();
  refresh();
}

// Moves the three refresh connections to the present PDF view. The old ones are cut first, so a
// view left behind no longer causes refreshes and one that is still current is not connected
// twice.
void PassageThreadMarksOverlay::followPdfView() {
  disconnect(pdfScale_);
  disconnect(pdfLayout_);
  disconnect(pdfPage_);
  PdfViewSurface* surface = viewport_.pdfView();
  auto* view = surface ? qobject_cast<PdfView*>(surface->surfaceObject()) : nullptr;
  if (!view) return;
  pdfScale_ = connect(view, &PdfView::scaleChanged, this, &PassageThreadMarksOverlay::refresh);
  pdfLayout_ = connect(view, &PdfView::layoutChanged, this, &PassageThreadMarksOverlay::refresh);
  pdfPage_ = connect(view, &PdfView::currentPageChanged, this, &PassageThreadMarksOverlay::refresh);
}

std::optional<std::pair<QRectF, bool>> PassageThreadMarksOverlay::resolveAnchor(const PassageThread& thread) {
  auto cached = anchorCache_.find(thread.id);
  // An entry counts only while quote and page both match, so a thread moved to another passage is
  // looked up again under the same id. A failed lookup is stored too, with an empty pageRect, and
  // is not repeated on each scroll.
  if (cached == anchorCache_.end() || cached->quote != thread.quote || cached->pageIndex != thread.pageIndex) {
    ++lookups_;
    cached = anchorCache_.insert(
        thread.id, CachedAnchor{thread.quote, thread.pageIndex, viewport_.quoteRect(thread.quote, thread.pageIndex)});
  }
  // The cached rectangle is relative to the page, so it is mapped to the window afresh on each
  // call. A found quote that cannot be mapped falls through to the band below.
  if (cached->pageRect) {
    if (const std::optional<QRectF> window = viewport_.windowRect(*cached->pageRect, thread.pageIndex))
      return std::pair{*window, false};
  }
  if (const std::optional<QRectF> band = viewport_.fallbackMarkRect(thread.pageIndex)) {
    if (const std::optional<QRectF> window = viewport_.windowRect(*band, thread.pageIndex))
      return std::pair{*window, true};
  }
  return std::nullopt;
}

void PassageThreadMarksOverlay::refresh() {
  // Calls that arrive during a refresh are dropped, not queued. This covers a store change raised
  // by setVisibleAnchors() further down.
  if (refreshing_ || !store_) return;
  refreshing_ = true;
  QList<Mark> marks;
  QList<PassageThreadAnchorPosition> positions;
  QWidget* top = window();
  const auto local = [this, top](const QRectF& windowRect) {
    return QRectF(mapFrom(top, windowRect.topLeft()), mapFrom(top, windowRect.bottomRight())).normalized();
  };
  // The slack widens the area sideways only: a quote ending 40 px left of the overlay still
  // counts, one wholly above its top edge does not.
  const QRectF visible = QRectF(rect()).adjusted(-visibilitySlack, 0, visibilitySlack, 0);
  // Without a PDF view nothing can be placed: the list published is empty.
  const bool placeable = viewport_.pdfView() != nullptr;
  for (const PassageThread& thread : placeable ? store_->threads() : QList<PassageThread>()) {
    const std::optional<std::pair<QRectF, bool>> anchor = resolveAnchor(thread);
    if (!anchor) continue;
    const QRectF quote = local(anchor->first);
    if (!quote.intersects(visible)) continue;
    // Without a page rectangle the quote's own left and right edges stand in for the page's.
    const std::optional<QRectF> pageWindow = viewport_.pageWindowRect(thread.pageIndex);
    const QRectF page = pageWindow ? local(*pageWindow) : quote;
    // Qt's y runs down: the box's top is the distance from the overlay's top edge directly.
    const PassageThreadAnchorPosition position{thread.id, quote.top(), page.right(), anchor->second};
    // The published y is the quote's top, while the disc is centred on the quote: one reaching
    // from 200 to 220 publishes 200 and gets a 12 px disc from 204 to 216.
    if (std::isfinite(position.y) && std::isfinite(position.pageRightX)) positions << position;
    // While the pointer is on a mark, hovered_ alone decides; otherwise the store's emphasis
    // applies, which the card rail sets when a card is pointed at.
    const bool emphasized = hovered_ ? *hovered_ == thread.id : store_->emphasizedThreadId() == thread.id;
    const double diameter = emphasized ? emphasizedDiameter : markDiameter;
    Mark mark;
    mark.threadId = thread.id;
    // The gap runs from the page edge to the disc's centre, so growing does not shift it: with the
    // page at 100, a 12 px disc spans 78 to 90 and a 15 px one 76.5 to 91.5, both centred on 84.
    mark.mark =
        QRectF(page.left() - pageMarginGap - diameter / 2, quote.center().y() - diameter / 2, diameter, diameter);
    mark.fallback = anchor->second;
    mark.box = anchor->second ? QRectF() : quote.adjusted(-2, -1, 2, 1);
    mark.emphasized = emphasized;
    marks << mark;
  }
  // Must come before updateMask(), which builds the region from marks_.
  marks_ = marks;
  updateMask();
  update();
  if (positions != lastPublished_) {
    lastPublished_ = positions;
    store_->setVisibleAnchors(positions);
  }
  refreshing_ = false;
}

void PassageThreadMarksOverlay::updateMask() {
  // Mouse events fall through to the document everywhere but here; painting is clipped to it too,
  // so the region holds the marks' shadows.
  QRegion region;
  for (const Mark& mark : marks_) {
    // The 4 px slack is wider than the largest shadow, 2.5 px, and toAlignedRect() rounds
    // outwards, so no fractional edge is cut off.
    region += mark.mark.adjusted(-pointerSlack, -pointerSlack, pointerSlack, pointerSlack).toAlignedRect();
    if (!mark.box.isEmpty()) region += mark.box.adjusted(-1, -1, 1, 1).toAlignedRect();
  }
  setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
  if (region.isEmpty()) {
    // An empty mask would mean no mask; an invisible corner stands in.
    setMask(QRegion(-1, -1, 1, 1));
  } else {
    setMask(region);
  }
}

// A disc answers within the same slack that the mask leaves open: one spanning 78 to 90 is hit
// from 74 to 94. A fallback mark's empty box contains no point, so only its disc can be hit.
std::optional<QString> PassageThreadMarksOverlay::threadAt(const QPointF& point) const {
  // The later thread is drawn on top, so it is found first.
  for (auto it = marks_.crbegin(); it != marks_.crend(); ++it) {
    if (it->mark.adjusted(-pointerSlack, -pointerSlack, pointerSlack, pointerSlack).contains(point) ||
        it->box.contains(point))
      return it->threadId;
  }
  return std::nullopt;
}

void PassageThreadMarksOverlay::setHovered(const std::optional<QString>& id) {
  if (id == hovered_) return;
  // Set before the store is told, so that a refresh caused by the store's change already draws the
  // new emphasis.
  hovered_ = id;
  setCursor(id ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Leaving a mark takes the emphasis away, whichever thread held it.
  if (store_) store_->setEmphasizedThreadId(id);
  refresh();
}

void PassageThreadMarksOverlay::mouseMoveEvent(QMouseEvent* event) { setHovered(threadAt(event->position())); }

void PassageThreadMarksOverlay::leaveEvent(QEvent*) { setHovered(std::nullopt); }

// An ignored press goes on to the parent widget. Marks keep only the thread's id, so the thread is
// fetched from the store again, and a press on one that has since gone is ignored as well.
void PassageThreadMarksOverlay::mousePressEvent(QMouseEvent* event) {
  const std::optional<QString> id = threadAt(event->position());
  if (!id || !store_) {
    event->ignore();
    return;
  }
  for (const PassageThread& thread : store_->threads()) {
    if (thread.id != *id) continue;
    controller_.openThread(thread.id, *store_, false);
    event->accept();
    return;
  }
  event->ignore();
}

void PassageThreadMarksOverlay::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  refresh();
}

void PassageThreadMarksOverlay::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Places are mapped from window(), which may be another widget under the new parent.
  if (event->type() == QEvent::ParentChange) refresh();
}

void PassageThreadMarksOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = Palette::appearance() == Appearance::dark;
  const QColor accent = Palette::accent();
  // All boxes are painted before the first disc, so no box tints another thread's disc. No brush
  // is set yet, so drawPath() adds just the outline.
  for (const Mark& mark : marks_) {
    if (mark.box.isEmpty()) continue;
    const double fill = dark ? (mark.emphasized ? 0.42 : 0.30) : (mark.emphasized ? 0.30 : 0.18);
    QPainterPath box;
    box.addRoundedRect(mark.box, boxRadius, boxRadius);
    painter.fillPath(box, withOpacity(accent, fill));
    painter.setPen(QPen(withOpacity(accent, mark.emphasized ? 0.95 : 0.7), 1));
    painter.drawPath(box);
  }
  for (const Mark& mark : marks_) {
    const double shadowRadius = mark.emphasized ? 2.5 : 1.5;
    const double shadowOpacity = mark.emphasized ? 0.55 : 0.4;
    // A soft shadow: rings thinning out around the disc.
    painter.setPen(Qt::NoPen);
    // The rings go from the widest inwards and overlap, so the shadow is darkest next to the disc.
    // A plain mark's rings reach out 1.5, 1 and 0.5 px, each at a third of the shadow opacity.
    for (int ring = 3; ring >= 1; --ring) {
      const double grow = shadowRadius * ring / 3.0;
      painter.setBrush(withOpacity(QColor(Qt::black), shadowOpacity / 3.0));
      painter.drawEllipse(mark.mark.adjusted(-grow, -grow, grow, grow));
    }
    const QColor base = mark.fallback ? Palette::systemOrange().current() : accent;
    painter.setBrush(withOpacity(base, mark.emphasized ? 1.0 : 0.85));
    painter.setPen(QPen(withOpacity(QColor(Qt::white), mark.emphasized ? 0.85 : 0.55), 1));
    // Half a pixel inwards keeps the 1 px outline within the mark's rectangle.
    painter.drawEllipse(mark.mark.adjusted(0.5, 0.5, -0.5, -0.5));
  }
}
