/*
 * Shows a PDF document as a scrolled column of pages, composed from tiles that a renderer
 * supplies, with text selection, highlights, links and zoom on top. A change of document, scale,
 * size or scroll place leads to requestTiles(); arriving tiles trigger a repaint, and paintEvent()
 * puts together whatever is there. Points pass through three spaces: the view, the document (view
 * plus scroll position) and the page, with layout_ converting between the last two. Page texts and
 * links are read when first needed and kept by page. documentGeneration_ ties background work to
 * its document, so late results for an earlier one are dropped.
 */
#include "platform/pdf/views/PdfView.h"

#include "base/HopJitter.h"
#include "platform/pdf/PdfDarkRendering.h"
#include "platform/pdf/PdfPageSpace.h"
#include "platform/pdf/PdfViewNotifications.h"

#include <QApplication>
#include <QClipboard>
#include <QCoro/QCoroFuture>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace {
// Documents up to this many pages are measured at once; longer ones are laid out with the
// first page's size and corrected when every size has been read in the background.
constexpr int pagesMeasuredAtOnce = 64;
// Page texts held at once, the least recently used going first. A page without readable text takes
// a place too, as a null entry.
constexpr int textsKept = 64;
// Colours as they look without inversion. Each passes through shown() when painted, so the dark
// mode needs no second set.
const QColor paperColor = Qt::white;
const QColor pageEdgeColor(0, 0, 0, 38);
const QColor undrawnInkColor(0x55, 0x55, 0x55);
// In view pixels, so it does not grow with the zoom. It is taken off on both sides: where 48
// pixels or less of a page show in either direction, no room is left and the sentence is not
// painted.
constexpr int undrawnMargin = 24;
const QColor selectionColor(80, 140, 230, 95);
}  // namespace

PdfView::PdfView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  // The design keeps the scroll view free of scrollers; the wheel, keys and the document map
  // move it.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  // Qt no longer clears the viewport before a painting, so paintEvent() has to fill all of it,
  // beginning with the background.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setMouseTracking(true);  // the pointing hand over links
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);

  connect(&renderer_, &PdfTileRenderer::tileReady, this, [this](const PdfTileKey& key) {
    // A tile asked for before the colours were switched can still arrive. It belongs to the other
    // mode and shows nowhere now.
    if (key.dark != inversion_) return;
    // A tile at the view's zoom is painted where it lies (those of the screens around the first
    // arrive while nothing of them shows); one of another zoom may stand in anywhere on its page.
    if (!paintingCollected_ && visiblePages().contains(key.page)) {
      if (key.zoom == currentZoomKey()) {
        viewport()->update(tileInView(key).toAlignedRect().adjusted(-1, -1, 1, 1));
      } else {
        viewport()->update();
      }
    }
    noteRenderingProgress();
  });
  // Its sentence takes the page's place.
  connect(&renderer_, &PdfTileRenderer::pageFailed, this, [this](int page) {
    if (!paintingCollected_ && visiblePages().contains(page)) viewport()->update();
  });
  // Failed pages count as done: nothing more will arrive for them.
  connect(&renderer_, &PdfTileRenderer::idle, this, &PdfView::noteRenderingProgress);
  // Each signal goes out again from one shared object with the view as its argument, so a listener
  // can follow several views through a single connection.
  PdfViewNotifications& notifications = PdfViewNotifications::shared();
  connect(this, &PdfView::currentPageChanged, &notifications,
          [this] { emit PdfViewNotifications::shared().pageChanged(this); });
  connect(this, &PdfView::scaleChanged, &notifications,
          [this] { emit PdfViewNotifications::shared().scaleChanged(this); });
  connect(this, &PdfView::selectionChanged, &notifications,
          [this] { emit PdfViewNotifications::shared().selectionChanged(this); });
}

PdfView::~PdfView() = default;

// While a hold lives, requestTiles() only notes that it was called. Holds are counted and may
// nest; the last one to go makes a single request, for the layout and scroll place reached by
// then.
PdfView::TileRequestHold::TileRequestHold(PdfView& view) : view_(&view) { ++view.tileRequestHolds_; }

PdfView::TileRequestHold::~TileRequestHold() {
  // The count is lowered inside the condition, so its place matters: after the null test, and
  // before the flag, because it has to drop even when nobody asked for tiles. With two holds, the
  // inner one leaves 1 and returns; the outer one reaches 0 and goes on to the flag.
  if (!view_ || --view_->tileRequestHolds_ > 0 || !view_->tilesAskedWhileHeld_) return;
  view_->tilesAskedWhileHeld_ = false;
  view_->requestTiles();
}

// The connection ends with `context` or with the view, whichever goes first. `fn` also runs for
// layout changes and for wheel turns that moved nothing, so it must not take a call as proof of
// movement.
QMetaObject::Connection PdfView::onScrolled(QObject* context, std::function<void()> fn) {
  return connect(this, &PdfView::scrolled, context, std::move(fn));
}

QMetaObject::Connection PdfView::onGeometryChanged(QObject* context, std::function<void()> fn) {
  return connect(this, &PdfView::geometryChanged, context, std::move(fn));
}

void PdfView::setDocument(std::optional<PdfDocument> document) {
  if (document == document_) return;
  // Raised before the state is reset: page sizes and texts still being read, and a queued
  // firstScreenShown(), compare their own number with this one and give up when it differs.
  ++documentGeneration_;
  document_ = std::move(document);
  renderer_.setDocument(document_);
  texts_.clear();
  textOrder_.clear();
  textsComing_.clear();
  selection_ = {};
  highlights_.clear();
  selectionAnchor_.reset();
  links_.clear();
  pressedLink_.reset();
  sizes_.clear();
  sizesPending_ = false;
  if (document_) {
    const int count = document_->pageCount();
    if (count <= pagesMeasuredAtOnce) {
      for (int i = 0; i < count; ++i) sizes_.append(document_->pageSize(i).value_or(QSizeF()));
    } else {
      // A guess that gives each page a place at once. loadPageSizes() replaces it later and relies
      // on the list already having one entry per page.
      sizes_.fill(document_->pageSize(0).value_or(QSizeF(612, 792)), count);
      // Measured once the first screen is drawn: reading every page holds the document
      // often enough to delay that first drawing.
      sizesPending_ = true;
    }
    // A page that cannot be measured takes the first good page's size, so it still has a place.
    QSizeF fallback(612, 792);
    for (const QSizeF& size : sizes_) {
      if (!size.isEmpty()) {
        fallback = size;
        break;
      }
    }
    for (QSizeF& size : sizes_) {
      if (size.isEmpty()) size = fallback;
    }
  }
  // Until its first screen is drawn, background work makes way and only that screen is asked for.
  firstDrawing_.reset();
  if (document_) firstDrawing_.emplace();
  {
    // One request, for the place the document opens at.
    const TileRequestHold hold(*this);
    // Set directly rather than through applyScale(), which would lay out and send signals while
    // the document is only half in place.
    if (autoScales_) scale_ = std::clamp(scaleFactorForSizeToFit(), minScale_, maxScale_);
    relayout();
    const QSizeF documentArea = layout_.documentSize();
    // The layout has to come first, since the scroll bars clamp to the range it sets. A document
    // area 1000 wide in a view 800 wide opens at x = 100, so its middle shows; a narrower one
    // opens at 0.
    setScrollPosition(QPointF(std::max(0.0, (documentArea.width() - viewport()->width()) / 2), 0));
    renderingComplete_ = false;
    requestTiles();
  }
  // A screen that already counts as drawn, such as that of a document without pages, has no tile
  // to wait for, so the first drawing ends here.
  if (firstDrawing_ && isRenderingComplete()) firstDrawing_.reset();
  viewport()->update();
  emit documentChanged();
  emit scaleChanged();
  reportViewportChangeIfNeeded();
  // Called even if the bars did not move. currentPageChanged goes out only when the index differs,
  // so going from one document at its first page to another gives none; documentChanged is the
  // signal to rely on for that.
  afterScroll();
}

// The document and generation are taken by value because the coroutine outlives the call that
// started it. The view may be destroyed during the wait, hence the QPointer, which is tested
// before any member is touched.
QCoro::Task<> PdfView::loadPageSizes(PdfDocument document, quint64 generation) {
  QPointer<PdfView> self(this);
  QFuture<QList<QSizeF>> measuring = QtConcurrent::run(HopJitter::around([document] {
    QList<QSizeF> measured;
    measured.reserve(document.pageCount());
    for (int i = 0; i < document.pageCount(); ++i) measured.append(document.pageSize(i).value_or(QSizeF()));
    return measured;
  }));
  const QList<QSizeF> sizes = co_await measuring;
  if (!self || self->documentGeneration_ != generation || sizes.size() != self->sizes_.size()) co_return;
  QList<QSizeF> corrected = sizes;
  for (int i = 0; i < corrected.size(); ++i) {
    // A page that could not be measured keeps the size it is laid out with. This also lets the
    // comparison below recognise that nothing changed, in which case the layout stays and no
    // signal is sent.
    if (corrected[i].isEmpty()) corrected[i] = self->sizes_[i];
  }
  if (corrected == self->sizes_) co_return;
  self->sizes_ = corrected;
  if (self->autoScales_) {
    self->scale_ = std::clamp(self->scaleFactorForSizeToFit(), self->minScale_, self->maxScale_);
  }
  // Anchored at the middle of the view's top edge: pages above may turn out taller or shorter, and
  // the reader should still see the same part of the same page.
  self->relayout(QPointF(self->viewport()->width() / 2.0, 0));
  emit self->layoutChanged();
  self->afterScroll();
}

void PdfView::setBackgroundColor(const QColor& color) {
  if (background_ == color) return;
  background_ = color;
  viewport()->update();
}

void PdfView::setDisplaysPageBreaks(bool on) {
  if (pageBreaks_ == on) return;
  pageBreaks_ = on;
  if (autoScales_) scale_ = std::clamp(scaleFactorForSizeToFit(), minScale_, maxScale_);
  relayout(QPointF(viewport()->width() / 2.0, 0));
  afterScroll();
}

// Forgets a drag or a pressed link, so the button coming up later follows nothing. The selection
// itself stays.
void PdfView::endEditing() {
  selectionAnchor_.reset();
  pressedLink_.reset();
  if (window()) setFocus(Qt::OtherFocusReason);
}

void PdfView::reloadPages(const QList<int>& pages) {
  // An empty list means every page, not none.
  if (pages.isEmpty()) {
    renderer_.invalidateAll();
  } else {
    renderer_.invalidatePages(pages);
  }
  // Lowered so that renderingFinished is sent again once the new tiles are in;
  // noteRenderingProgress() does nothing while the flag is up.
  renderingComplete_ = false;
  requestTiles();
  viewport()->update();
}

// Layout and scale.

void PdfView::relayout(std::optional<QPointF> anchor) {
  // The anchor is a view point that should keep showing the same spot of the same page. That spot
  // is read from the old layout, so this has to happen before layout_ is replaced. If the spot lay
  // under view y = 200 and the new layout puts it at document y = 1500, the vertical bar goes to
  // 1300, as far as its range allows. Without an anchor the bars keep their values, clamped to the
  // new range.
  std::optional<int> anchorPage;
  QPointF anchorPagePoint;
  if (anchor && layout_.pageCount() > 0) {
    anchorPage = layout_.pageAt(*anchor + scrollPosition(), true);
    if (anchorPage) anchorPagePoint = layout_.toPage(*anchor + scrollPosition(), *anchorPage);
  }
  layout_ = PdfPageLayout(sizes_, scale_, viewport()->width(), pageBreaks_);
  const QSizeF area = layout_.documentSize();
  QScrollBar* vertical = verticalScrollBar();
  QScrollBar* horizontal = horizontalScrollBar();
  {
    // The range is set in one go below; intermediate clamps would report false scrolls.
    const QSignalBlocker blockVertical(vertical);
    const QSignalBlocker blockHorizontal(horizontal);
    // Rounded up so that the last fraction of a pixel can be reached: an area 1000.2 high in a
    // view 800 high gives a range of 0 to 201.
    vertical->setRange(0, std::max(0, int(std::ceil(area.height() - viewport()->height()))));
    horizontal->setRange(0, std::max(0, int(std::ceil(area.width() - viewport()->width()))));
    vertical->setPageStep(std::max(1, viewport()->height()));
    horizontal->setPageStep(std::max(1, viewport()->width()));
    if (anchorPage) {
      const QPointF target = layout_.fromPage(anchorPagePoint, *anchorPage) - *anchor;
      vertical->setValue(int(std::lround(target.y())));
      horizontal->setValue(int(std::lround(target.x())));
    }
  }
  // With the bars' signals blocked, scrollContentsBy() has not run, so its tile request and
  // repaint are made here. Its third step, afterScroll(), is left to the callers, who first finish
  // their own state and signals.
  renderingComplete_ = false;
  requestTiles();
  viewport()->update();
}

void PdfView::applyScale(double scale, std::optional<QPointF> anchor) {
  // The test for a finite number must come before the clamp: comparisons with NaN are false, so
  // std::clamp would hand it through and it would become the scale.
  if (!std::isfinite(scale) || scale <= 0) return;
  const double clamped = std::clamp(scale, minScale_, maxScale_);
  if (clamped == scale_) return;
  scale_ = clamped;
  // Without a given anchor, the middle of the view stays where it is.
  relayout(anchor ? anchor : std::optional<QPointF>(viewBounds().center()));
  emit scaleChanged();
  reportViewportChangeIfNeeded();
  afterScroll();
}

void PdfView::setScaleFactor(double scale) {
  // An explicit scale ends the fitting to width, even if the value is then refused or changes
  // nothing.
  autoScales_ = false;
  applyScale(scale, std::nullopt);
}

void PdfView::setMinScaleFactor(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return;
  minScale_ = scale;
  // The newer limit wins and pushes the other along: a minimum of 5 over a maximum of 4 raises the
  // maximum to 5. std::clamp is undefined when the lower limit lies above the upper one, so the
  // two may never cross.
  maxScale_ = std::max(maxScale_, minScale_);
  if (scale_ < minScale_) applyScale(minScale_, std::nullopt);
}

void PdfView::setMaxScaleFactor(double scale) {
  if (!std::isfinite(scale) || scale <= 0) return;
  maxScale_ = scale;
  minScale_ = std::min(minScale_, maxScale_);
  if (scale_ > maxScale_) applyScale(maxScale_, std::nullopt);
}

void PdfView::setAutoScales(bool on) {
  autoScales_ = on;
  if (on) applyScale(scaleFactorForSizeToFit(), std::nullopt);
}

double PdfView::scaleFactorForSizeToFit() const {
  return PdfPageLayout::fitWidthScale(sizes_, viewport()->width(), pageBreaks_);
}

// `magnification` is a relative step: 0.1 takes a scale of 2 to 2.2. `viewPoint` stays over the
// same spot of its page.
void PdfView::magnify(double magnification, QPointF viewPoint) {
  if (!document_) return;
  if (autoScales_) {
    // Pinching fixes the scale where fitting left it, with limits around it.
    autoScales_ = false;
    // The lower bound keeps both limits above zero when the fitting scale is tiny. A fit of 0.8
    // gives limits of 0.4 and 6; a fit of 1.5 gives 0.75 and 9.
    const double fit = std::max(scaleFactorForSizeToFit(), 0.1);
    minScale_ = fit * 0.5;
    maxScale_ = std::max(6 * fit, 6.0);
    applyScale(std::clamp(fit, minScale_, maxScale_), viewPoint);
  }
  const double target = std::clamp(scale_ * (1 + magnification), minScale_, maxScale_);
  // At a limit, or for a step too small to see, the layout is spared and no signal goes out.
  if (std::abs(target - scale_) <= 0.0001) return;
  applyScale(target, viewPoint);
}

// Geometry queries.

QRectF PdfView::viewBounds() const { return QRectF(viewport()->rect()); }

std::optional<int> PdfView::pageAt(QPointF viewPoint, bool nearest) const {
  return layout_.pageAt(viewPoint + scrollPosition(), nearest);
}

// The page showing the most height wins. A later candidate must show over half a pixel more, so
// that rounding does not flip the answer between two pages about equally visible: after 300, a
// page with 300.4 does not take over. When no page is in view, as in a gap, the one nearest the
// middle counts.
std::optional<int> PdfView::currentPageIndex() const {
  if (layout_.pageCount() == 0) return std::nullopt;
  const QRectF visible(scrollPosition(), viewport()->size());
  std::optional<int> best;
  double bestHeight = -1;
  for (int page : layout_.pagesIn(visible)) {
    const double height = layout_.pageRect(page).intersected(visible).height();
    if (height > bestHeight + 0.5) {
      best = page;
      bestHeight = height;
    }
  }
  if (!best) best = layout_.pageAt(visible.center(), true);
  return best;
}

QList<int> PdfView::visiblePages() const { return layout_.pagesIn(QRectF(scrollPosition(), viewport()->size())); }

// View points count down from the viewport's top-left corner in view pixels; page points count up
// from the bottom of the page in page units. Code that needs distances from the top, such as
// caretAt(), has to flip the result.
QPointF PdfView::convertToPage(QPointF viewPoint, int page) const {
  return layout_.toPage(viewPoint + scrollPosition(), page);
}

QPointF PdfView::convertFromPage(QPointF pagePoint, int page) const {
  return layout_.fromPage(pagePoint, page) - scrollPosition();
}

QRectF PdfView::convertRectToPage(const QRectF& viewRect, int page) const {
  return layout_.toPage(viewRect.translated(scrollPosition()), page);
}

QRectF PdfView::convertRectFromPage(const QRectF& pageRect, int page) const {
  return layout_.fromPage(pageRect, page).translated(-scrollPosition());
}

QPointF PdfView::convertToWindow(QPointF viewPoint) const { return viewport()->mapTo(window(), viewPoint); }

QPointF PdfView::convertToScreen(QPointF viewPoint) const { return viewport()->mapToGlobal(viewPoint); }

// Scrolling and paging.

QPointF PdfView::scrollPosition() const {
  return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

// Values outside the bars' ranges are clamped by the bars. Each bar that changes runs
// scrollContentsBy() on its own, so a diagonal move asks for tiles twice unless a TileRequestHold
// is alive.
void PdfView::setScrollPosition(QPointF position) {
  horizontalScrollBar()->setValue(int(std::lround(position.x())));
  verticalScrollBar()->setValue(int(std::lround(position.y())));
}

void PdfView::goToPage(int index) {
  if (layout_.pageCount() == 0) return;
  index = std::clamp(index, 0, layout_.pageCount() - 1);
  // The margin is taken off so that the space above the page shows as well.
  setScrollPosition(QPointF(scrollPosition().x(), layout_.pageRect(index).top() - layout_.margin()));
}

void PdfView::goToNextPage() {
  const auto current = currentPageIndex();
  if (current && *current + 1 < layout_.pageCount()) goToPage(*current + 1);
}

void PdfView::goToPreviousPage() {
  const auto current = currentPageIndex();
  if (current && *current > 0) goToPage(*current - 1);
}

void PdfView::goToPagePoint(int index, QPointF pagePoint) {
  // Unlike goToPage(), which clamps, an index out of range is ignored: a point on one page means
  // nothing on another.
  if (index < 0 || index >= layout_.pageCount()) return;
  const QPointF target = layout_.fromPage(pagePoint, index);
  // A column narrower than the view keeps its centring.
  const double x = layout_.documentSize().width() > viewport()->width() ? target.x() : scrollPosition().x();
  setScrollPosition(QPointF(x, target.y()));
}

// Qt calls this when a bar's value changes. The distances are not needed, as each position is
// worked out from the bars again when painting.
void PdfView::scrollContentsBy(int, int) {
  requestTiles();
  viewport()->update();
  afterScroll();
}

void PdfView::afterScroll() {
  emit scrolled();
  // The current page can change without any scrolling, for instance after a new layout or zoom,
  // which is why those paths end here too.
  const auto current = currentPageIndex();
  if (current != lastCurrentPage_) {
    lastCurrentPage_ = current;
    emit currentPageChanged();
  }
}

void PdfView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The budget follows device pixels, not view pixels: a view of 800 by 600 at a ratio of 2 counts
  // as 1600 by 1200.
  renderer_.setCacheBudget(PdfTileRenderer::budgetForView(viewport()->size() * viewport()->devicePixelRatioF()));
  if (autoScales_) {
    const double fit = std::clamp(scaleFactorForSizeToFit(), minScale_, maxScale_);
    if (fit != scale_) {
      scale_ = fit;
      relayout(QPointF(viewport()->width() / 2.0, 0));
      emit scaleChanged();
    } else {
      // An unchanged scale still needs a new layout, because the view's width is part of it and
      // the scroll ranges depend on both sides.
      relayout(QPointF(viewport()->width() / 2.0, 0));
    }
  } else {
    relayout(QPointF(viewport()->width() / 2.0, 0));
  }
  reportViewportChangeIfNeeded();
  afterScroll();
}

void PdfView::reportViewportChangeIfNeeded() {
  const QRectF bounds = viewBounds();
  // Compared with the values last reported, not last seen, so small changes add up: from a
  // reported scale of 1, 1.0006 stays silent and 1.0012 is sent. The first call reports because
  // nothing has been stored yet.
  const bool changed = lastReportedBounds_.isNull() || std::abs(lastReportedBounds_.width() - bounds.width()) > 0.5 ||
                       std::abs(lastReportedBounds_.height() - bounds.height()) > 0.5 ||
                       std::abs(lastReportedScale_ - scale_) > 0.001;
  if (!changed) return;
  lastReportedBounds_ = bounds;
  lastReportedScale_ = scale_;
  emit geometryChanged();
}

// Rendering.

int PdfView::currentZoomKey() const { return PdfTileRenderer::zoomKey(scale_ * viewport()->devicePixelRatioF()); }

QList<PdfTileKey> PdfView::visibleTiles(const QRectF& documentRect) const {
  QList<PdfTileKey> keys;
  const int zoom = currentZoomKey();
  // Document units already contain scale_, so it is divided out before the zoom's own device scale
  // is applied. At scale 1.5 and a device scale of 3, one document unit is 2 tile pixels, and a
  // part from 100 to 400 covers pixels 200 to 800.
  const double toPixels = PdfTileRenderer::deviceScale(zoom) / scale_;
  for (int page : layout_.pagesIn(documentRect)) {
    const QRectF pageRect = layout_.pageRect(page);
    const QRectF part = documentRect.intersected(pageRect).translated(-pageRect.topLeft());
    const QRectF pixels(part.left() * toPixels, part.top() * toPixels, part.width() * toPixels,
                        part.height() * toPixels);
    keys.append(PdfTileRenderer::tilesCovering(page, layout_.pageSize(page), zoom, inversion_, pixels));
  }
  return keys;
}

void PdfView::requestTiles() {
  if (tileRequestHolds_ > 0) {
    tilesAskedWhileHeld_ = true;
    return;
  }
  if (!document_) {
    renderer_.request({});
    return;
  }
  const QRectF visible(scrollPosition(), viewport()->size());
  QList<PdfTileKey> wanted = visibleTiles(visible);
  // The middle of the view first: that is where the reader looks.
  const QPointF middle = visible.center();
  const double toView = scale_ / PdfTileRenderer::deviceScale(currentZoomKey());
  // Only the vertical distance counts. In a view 600 high scrolled to 1000 the middle is 1300, so
  // a tile centred at 1250 comes before one at 1100. The stable sort leaves tiles at equal
  // distance in the order visibleTiles() gave them.
  std::stable_sort(wanted.begin(), wanted.end(), [&](const PdfTileKey& a, const PdfTileKey& b) {
    auto distance = [&](const PdfTileKey& key) {
      const QRect pixels = PdfTileRenderer::tilePixels(key, layout_.pageSize(key.page));
      const QPointF centre = layout_.pageRect(key.page).topLeft() + QPointF(pixels.center()) * toView;
      return std::abs(centre.y() - middle.y());
    };
    return distance(a) < distance(b);
  });
  // Then a view's height below and half of one above, for the next scroll; not before the first
  // screen of a new document is drawn, which would share the workers and the cores with them.
  if (!firstDrawing_) {
    // A view 800 high scrolled to 1000 asks for 600 to 2600. That includes the visible part again,
    // so tiles already listed are skipped and keep their earlier places.
    const QRectF ahead = visible.adjusted(0, -visible.height() / 2, 0, visible.height());
    for (const PdfTileKey& key : visibleTiles(ahead)) {
      if (!wanted.contains(key)) wanted.append(key);
    }
  }
  // The flag is only lowered here. Raising it is left to noteRenderingProgress(), which would
  // otherwise return early and never send renderingFinished.
  if (!isRenderingComplete()) renderingComplete_ = false;
  renderer_.request(wanted);
}

// Looks only at tiles on screen, not at those asked for ahead. A tile on a failed page counts as
// done, since waiting for it would never end; with no tiles to show, the answer is true.
bool PdfView::isRenderingComplete() const {
  if (!document_) return true;
  const QList<PdfTileKey> keys = visibleTiles(QRectF(scrollPosition(), viewport()->size()));
  auto& renderer = const_cast<PdfTileRenderer&>(renderer_);
  return std::all_of(keys.begin(), keys.end(), [&](const PdfTileKey& key) {
    return renderer.failedPages().contains(key.page) || !renderer.tile(key).isNull();
  });
}

std::optional<QString> PdfView::undrawnPageSentence(int index) const {
  const auto failed = renderer_.failedPages().constFind(index);
  if (failed == renderer_.failedPages().cend()) return std::nullopt;
  // Its own sentence already names the page.
  if (failed->domain == QLatin1String(PdfDocument::errorDomain) && failed->code == PdfDocument::heavyPageCode) {
    return failed->message;
  }
  // The engine's reason without the page it already names.
  QString reason = failed->message;
  // For index 2, "Could not draw page 3: out of memory." becomes "Page 3 could not be drawn: out
  // of memory". A message with another beginning is kept whole, apart from a final full stop.
  const QString lead = QStringLiteral("Could not draw page %1: ").arg(index + 1);
  if (reason.startsWith(lead)) reason = reason.mid(lead.size());
  if (reason.endsWith(QLatin1Char('.'))) reason.chop(1);
  return QStringLiteral("Page %1 could not be drawn: %2").arg(index + 1).arg(reason);
}

// Runs for each tile of the current colours and whenever the renderer falls idle; the first test
// makes the rest happen once per completed screen. For the first screen of a visible view,
// firstScreenShown() is left to paintEvent(), which queues it behind the painting.
void PdfView::noteRenderingProgress() {
  if (renderingComplete_ || !isRenderingComplete()) return;
  renderingComplete_ = true;
  if (!paintingCollected_) viewport()->update();
  // The first screen's tiles are in; the painting that shows them still shares the cores, so the
  // work that follows waits for it, unless no painting is coming.
  if (!firstDrawing_ || !viewport()->isVisible()) firstScreenShown();
  emit renderingFinished();
}

void PdfView::firstScreenShown() {
  // Remembered before the reset, and the reset has to precede requestTiles(), which leaves out the
  // tiles around the view as long as firstDrawing_ is set. Later completed screens may call this
  // again; they request nothing here, and sizesPending_ lets the measuring start only once.
  const bool firstScreen = firstDrawing_.has_value();
  firstDrawing_.reset();
  // Now the tiles around it.
  if (firstScreen) requestTiles();
  if (sizesPending_ && document_) {
    sizesPending_ = false;
    loadPageSizes(*document_, documentGeneration_);
  }
}

QRectF PdfView::tileInView(const PdfTileKey& key) const {
  const QRectF pageRect = layout_.pageRect(key.page).translated(-scrollPosition());
  const QRect pixels = PdfTileRenderer::tilePixels(key, layout_.pageSize(key.page));
  // Uses the tile's own zoom, so one drawn for another zoom is stretched to its right place: 512
  // pixels made at a device scale of 4 take 128 view pixels at scale 1.
  const double toView = scale_ / PdfTileRenderer::deviceScale(key.zoom);
  return QRectF(pageRect.left() + pixels.x() * toView, pageRect.top() + pixels.y() * toView, pixels.width() * toView,
                pixels.height() * toView);
}

QColor PdfView::shown(const QColor& color) const { return inversion_ ? PdfDarkRendering::apply(color) : color; }

void PdfView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  // Tiles drawn since the event loop last turned are shown by this painting rather than the next
  // one; a painting of part of the view still asks for one that shows them whole.
  {
    // True only if this painting covers the whole viewport. Handlers that run while arrived tiles
    // are collected then ask for no further update, as this painting shows them anyway.
    const QScopedValueRollback collecting(paintingCollected_,
                                          (QRegion(viewport()->rect()) - event->region()).isEmpty());
    renderer_.collectArrived();
  }
  if (firstDrawing_ && renderingComplete_) {
    // After this painting and the flush that ends it.
    QMetaObject::invokeMethod(
        this,
        [this, generation = documentGeneration_] {
          // Several paintings may each queue this call, and another document may be set before it
          // runs. Both tests are therefore made again here, so the step happens once and for the
          // right document.
          if (generation == documentGeneration_ && firstDrawing_) firstScreenShown();
        },
        Qt::QueuedConnection);
  }
  painter.fillRect(viewport()->rect(), shown(background_));
  if (!document_) return;
  const QPointF offset = scrollPosition();
  const QRectF visible(offset, viewport()->size());
  const int zoom = currentZoomKey();
  for (int page : layout_.pagesIn(visible)) {
    const QRectF pageRect = layout_.pageRect(page).translated(-offset);
    // A zoom already drawn stands in, scaled, until this zoom's tiles arrive.
    const QList<PdfTileKey> exact = visibleTiles(visible.intersected(layout_.pageRect(page)));
    // A page with no tiles to ask for counts as incomplete, so it still gets its paper.
    bool complete = !exact.isEmpty();
    for (const PdfTileKey& key : exact) complete = complete && !renderer_.tile(key).isNull();
    // Tiles are opaque and cover the page: its paper is laid only where one is missing.
    if (!complete) {
      painter.fillRect(pageRect, shown(paperColor));
      painter.save();
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.setClipRect(pageRect);
      for (const auto& [key, image] : renderer_.nearestZoomTiles(page, zoom, inversion_)) {
        painter.drawImage(tileInView(key), image);
      }
      painter.restore();
    }
    for (const PdfTileKey& key : exact) {
      const QImage image = renderer_.tile(key);
      if (!image.isNull()) painter.drawImage(tileInView(key), image);
    }
    if (const std::optional<QString> sentence = undrawnPageSentence(page)) {
      // In the part of the page on screen, so a tall page shows it wherever it is scrolled to.
      const QRectF room = pageRect.intersected(QRectF(viewport()->rect()))
                              .adjusted(undrawnMargin, undrawnMargin, -undrawnMargin, -undrawnMargin);
      if (room.isValid()) {
        painter.setPen(shown(undrawnInkColor));
        painter.setFont(font());
        painter.drawText(room, Qt::AlignCenter | Qt::TextWordWrap, *sentence);
      }
    }
    for (const PdfHighlight& highlight : highlights_) {
      paintOverlay(painter, page, pageRect, highlight.selection, highlight.color, highlight.outset);
      for (const PdfTextSpan& span : highlight.spans) {
        if (span.page != page) continue;
        const PdfPageText* text = pageText(page);
        // Without the page's text none of its spans can be placed, so the remaining ones are
        // passed over too. If the text is still being read, its arrival repaints the view.
        if (!text) break;
        const auto [first, last] = text->charRange(span.start, span.end);
        paintOverlay(painter, page, pageRect, PdfSelection{{{page, first, last}}}, highlight.color, highlight.outset);
      }
    }
    paintOverlay(painter, page, pageRect, selection_, selectionColor, {});
    painter.setPen(QPen(shown(pageEdgeColor), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(pageRect.adjusted(-0.5, -0.5, 0.5, 0.5));
  }
}

void PdfView::paintOverlay(QPainter& painter, int page, const QRectF& pageRect, const PdfSelection& selection,
                           const QColor& color, QSizeF outset) {
  for (const PdfSelectionRange& range : selection.ranges) {
    if (range.page != page) continue;
    const PdfPageText* text = pageText(page);
    if (!text) continue;
    for (QRectF box : PdfTextGeometry::boxes(*text, range.start, range.end)) {
      // The outset is in page units and is added before scaling. At scale 1.5, a box at 10 with a
      // width of 40 and an outset of 2 becomes 8 and 44, painted at 12 with a width of 66.
      box.adjust(-outset.width(), -outset.height(), outset.width(), outset.height());
      painter.fillRect(QRectF(pageRect.left() + box.left() * scale_, pageRect.top() + box.top() * scale_,
                              box.width() * scale_, box.height() * scale_),
                       shown(color));
    }
  }
}

void PdfView::setColorInversion(bool on) {
  if (inversion_ == on) return;
  inversion_ = on;
  // Nothing is invalidated: the colour mode is part of each tile's key, so the request below
  // simply names other tiles.
  renderingComplete_ = false;
  requestTiles();
  viewport()->update();
}

// Text.

const PdfPageText* PdfView::pageText(int index) {
  // Null means an index out of range, a text still being read, or a page without readable text.
  // The object belongs to texts_ and may be dropped when a later call brings in another page, so
  // callers use the pointer at once and do not keep it.
  if (!document_ || index < 0 || index >= layout_.pageCount()) return nullptr;
  if (auto found = texts_.find(index); found != texts_.end()) {
    // Moved to the end of the order, which makes it the last to be dropped.
    textOrder_.removeOne(index);
    textOrder_.append(index);
    return found->get();
  }
  if (textsComing_.contains(index)) return nullptr;
  std::shared_ptr<PdfPageText> kept;
  if (const auto page = document_->page(index)) {
    auto text = page->textWithCharacters();
    if (text) {
      kept = std::make_shared<PdfPageText>(std::move(*text));
    } else if (text.error().domain == QLatin1String(PdfDocument::errorDomain) &&
               text.error().code == PdfDocument::slowPageCode) {
      // Too slow to read here: read on a worker, and kept when it comes.
      textsComing_.insert(index);
      loadPageText(*page, documentGeneration_);
      return nullptr;
    }
  }
  // Also stored when null, so an unreadable page is not tried again at every painting while its
  // entry is kept.
  keepPageText(index, std::move(kept));
  return texts_.value(index).get();
}

void PdfView::keepPageText(int index, std::shared_ptr<PdfPageText> text) {
  texts_.insert(index, std::move(text));
  // An index may stand in the order only once; a second, older entry would drop the text too
  // early.
  textOrder_.removeOne(index);
  textOrder_.append(index);
  while (textOrder_.size() > textsKept) texts_.remove(textOrder_.takeFirst());
}

QCoro::Task<> PdfView::loadPageText(PdfPage page, quint64 generation) {
  QPointer<PdfView> self(this);
  QFuture<Result<PdfPageText>> reading =
      QtConcurrent::run(HopJitter::around([page] { return page.textWithCharacters(); }));
  Result<PdfPageText> text = co_await reading;
  // The generation is tested before textsComing_ is touched: setDocument() has emptied that set,
  // and the same index may by now be marked for the new document.
  if (!self || self->documentGeneration_ != generation) co_return;
  self->textsComing_.remove(page.index());
  // A page too heavy to read keeps no text, and is not read again.
  self->keepPageText(page.index(), text ? std::make_shared<PdfPageText>(std::move(*text)) : nullptr);
  self->viewport()->update();
}

void PdfView::setSelection(const PdfSelection& selection) {
  // Mouse moves that leave the selection as it was end here, without a repaint or a signal.
  if (selection_ == selection) return;
  selection_ = selection;
  viewport()->update();
  emit selectionChanged();
}

QString PdfView::selectedText() {
  return selection_.text([this](int page) { return pageText(page); });
}

void PdfView::setHighlights(const QList<PdfHighlight>& highlights) {
  if (highlights_ == highlights) return;
  highlights_ = highlights;
  viewport()->update();
}

std::optional<PdfCaret> PdfView::caretAt(QPointF viewPoint) {
  // The nearest page is taken, so a drag that strays into the margin goes on selecting.
  const auto page = pageAt(viewPoint, true);
  if (!page) return std::nullopt;
  const PdfPageText* text = pageText(*page);
  if (!text) return std::nullopt;
  // Character boxes are measured from the page's top-left corner.
  const QPointF point = convertToPage(viewPoint, *page);
  // On a page 792 high, a point at y = 700 lies 92 below the top.
  const QPointF fromTop(point.x(), layout_.pageSize(*page).height() - point.y());
  return PdfCaret{*page, PdfTextGeometry::caretAt(*text, fromTop)};
}

// Links.

const QList<PdfLink>& PdfView::pageLinks(int page) {
  if (auto found = links_.find(page); found != links_.end()) return *found;
  // Read once per page; a page whose links cannot be read has none.
  QList<PdfLink> links;
  if (document_) {
    if (const auto loaded = document_->page(page)) links = loaded->links().value_or(QList<PdfLink>());
  }
  // Empty lists are stored as well, which matters because linkAt() asks on every hovering mouse
  // move.
  return *links_.insert(page, links);
}

std::optional<PdfLink> PdfView::linkAt(QPointF viewPoint) {
  if (!document_) return std::nullopt;
  // Only a page actually under the point counts, so the margins never show a link. If links
  // overlap, the first in the page's list wins.
  const auto page = pageAt(viewPoint, false);
  if (!page) return std::nullopt;
  const QPointF point = PdfPageSpace::flipped(convertToPage(viewPoint, *page), layout_.pageSize(*page).height());
  for (const PdfLink& link : pageLinks(*page)) {
    if (link.bounds.contains(point)) return link;
  }
  return std::nullopt;
}

void PdfView::followLink(const PdfLink& link) {
  if (link.destinationPage) {
    // Sent before the view moves, while scrollPosition() still gives the place being left.
    emit internalLinkFollowing();
    const int page = *link.destinationPage;
    if (link.destinationPoint) {
      goToPagePoint(page, PdfPageSpace::flipped(*link.destinationPoint, layout_.pageSize(page).height()));
    } else {
      goToPage(page);
    }
    return;
  }
  // Only what a browser or mail program should open leaves the document; file:, javascript:
  // and every other scheme are ignored.
  const QUrl url(link.uri);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))) {
    emit externalLinkRequested(url);
  }
}

// Input.

void PdfView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !document_) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  const QPointF point = event->position();
  // The handler is asked before links and text, and a true answer ends the press. It gets the
  // nearest page, so for a click in the margin the point can lie outside that page.
  if (noteClickHandler_) {
    if (const auto page = pageAt(point, true)) {
      if (noteClickHandler_(*page, convertToPage(point, *page), event->globalPosition().toPoint())) {
        event->accept();
        return;
      }
    }
  }
  // A press on a link selects nothing; the link is followed when the button comes up on it.
  pressedLink_ = linkAt(point);
  if (pressedLink_) {
    selectionAnchor_.reset();
    event->accept();
    return;
  }
  // Without the page's text there is no anchor, and the following drag selects nothing. The old
  // selection is cleared in either case.
  selectionAnchor_ = caretAt(point);
  setSelection({});
  event->accept();
}

void PdfView::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() == Qt::NoButton) {
    const Qt::CursorShape shape = linkAt(event->position()) ? Qt::PointingHandCursor : Qt::IBeamCursor;
    if (viewport()->cursor().shape() != shape) viewport()->setCursor(shape);
  }
  if (!selectionAnchor_ || !(event->buttons() & Qt::LeftButton)) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  const auto focus = caretAt(event->position());
  if (!focus) return;
  // Built anew from the fixed anchor at each move, so dragging back shrinks the selection. A page
  // whose text is not available counts as having no characters.
  setSelection(PdfSelection::between(*selectionAnchor_, *focus, [this](int page) {
    const PdfPageText* text = pageText(page);
    return text ? int(text->chars.size()) : 0;
  }));
  event->accept();
}

void PdfView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    selectionAnchor_.reset();
    // The pressed link is cleared whatever happens next. It is followed only if the button comes
    // up over an equal link, so dragging away from it cancels the click.
    if (const std::optional<PdfLink> pressed = std::exchange(pressedLink_, std::nullopt)) {
      if (linkAt(event->position()) == pressed) followLink(*pressed);
      event->accept();
      return;
    }
  }
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void PdfView::mouseDoubleClickEvent(QMouseEvent* event) {
  const auto page = pageAt(event->position(), false);
  if (event->button() != Qt::LeftButton || !page) return;
  const PdfPageText* text = pageText(*page);
  if (!text) return;
  const QPointF point = convertToPage(event->position(), *page);
  const PdfSelectionRange word =
      PdfTextGeometry::wordAt(*text, *page, QPointF(point.x(), layout_.pageSize(*page).height() - point.y()));
  // Dropped so that moving the mouse with the button still down does not replace the word. A
  // double click where no word lies clears the selection.
  selectionAnchor_.reset();
  setSelection(word.end > word.start ? PdfSelection{{word}} : PdfSelection{});
  event->accept();
}

void PdfView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    const QString text = selectedText();
    // With nothing selected the clipboard keeps its contents, though the key still counts as
    // handled.
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
    event->accept();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void PdfView::wheelEvent(QWheelEvent* event) {
  // A usual notch is 120 units, and 120 / 1200 = 0.1. Steps multiply the current scale, so one
  // notch in and one out takes 1 to 1.1 and then to 0.99, not back to 1.
  if (event->modifiers() & Qt::ControlModifier) {
    // Ten per cent a notch, around the pointer.
    magnify(event->angleDelta().y() / 1200.0, event->position());
    event->accept();
    return;
  }
  // A turn that moves the view has already sent scrolled through scrollContentsBy(); comparing
  // positions avoids sending it twice.
  const QPointF before = scrollPosition();
  QAbstractScrollArea::wheelEvent(event);
  // Every wheel turn reports, also one that could not move the view.
  if (scrollPosition() == before) emit scrolled();
}

bool PdfView::viewportEvent(QEvent* event) {
  // Trackpad pinches reach the viewport as native gestures. Their value is already a relative
  // step, so it goes to magnify() unchanged; other gestures are left to the base class.
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      magnify(gesture->value(), gesture->position());
      return true;
    }
  }
  return QAbstractScrollArea::viewportEvent(event);
}
