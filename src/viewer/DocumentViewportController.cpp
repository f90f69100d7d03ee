/*
 * Holds the PDF view and the web view the app is showing and answers questions about what they
 * display: current page, scroll position, status labels, text, a region around the centre and
 * thumbnails. A PDF view is asked directly each time, while a web page's position is whatever
 * updateWebViewport() last stored. Where both kinds are handled, an attached web view wins. Scroll
 * and geometry changes from either end up in postViewportChanged(), which limits how often
 * viewportChanged is sent. Attaching a view stops motion on the one before and must happen on the
 * controller's own thread.
 */
#include "viewer/DocumentViewportController.h"

#include "platform/pdf/PdfViewSurface.h"
#include "platform/web/WebViewSurface.h"

#include <QThread>

#include <algorithm>
#include <cmath>

namespace {
// Q_ASSERT_X vanishes from builds without assertions, which would leave the parameter unused;
// hence Q_UNUSED. The check compares with the thread the object belongs to.
void assertMainThread(const QObject* object) {
  Q_ASSERT_X(QThread::currentThread() == object->thread(), "DocumentViewportController", "used off the main thread");
  Q_UNUSED(object);
}
}  // namespace

// The first call builds the controller, and as a QObject it then belongs to the calling thread,
// the one assertMainThread() checks against.
DocumentViewportController& DocumentViewportController::shared() {
  // Never destroyed: callers may reach it from anywhere until the process ends.
  static auto* controller = new DocumentViewportController();
  return *controller;
}

DocumentViewportController::DocumentViewportController() = default;

// The handler is cleared before stopViewMotion() runs, so that stopping cannot call it while the
// controller is being torn down.
DocumentViewportController::~DocumentViewportController() {
  // Timers die with the controller; no handler is told of it.
  autoScrollStateHandler_ = nullptr;
  // A search's worker stops at its next page.
  if (findCancelled_) findCancelled_->store(true);
  stopViewMotion();
  detachClipViewObserver();
}

// Attaching.

PdfViewSurface* DocumentViewportController::pdfView() const { return pdfObject_ ? pdfSurface_ : nullptr; }

// Swaps the observed view; null detaches. Setting the same view again does nothing and sends no
// signal. Motion is stopped before the pointers change, while pdfView() still gives the view it
// was started on.
void DocumentViewportController::setPdfView(PdfViewSurface* view) {
  assertMainThread(this);
  QObject* object = view ? view->surfaceObject() : nullptr;
  if (object == pdfObject_.data()) return;
  // Auto-scroll, gliding and animations belong to the view they started on.
  stopViewMotion();
  pdfObject_ = object;
  pdfSurface_ = view;
  // Needed here although observeClipViewBounds() detaches as well: with a null view that method
  // returns early and would leave the old connections in place.
  detachClipViewObserver();
  observeClipViewBounds();
  // The setting outlives any one view, so a newly attached view has to be told of it.
  applyDarkModeRendering();
  emit pdfViewChanged();
}

WebViewSurface* DocumentViewportController::webView() const { return webObject_ ? webSurface_ : nullptr; }

// Position, reported page and selection were stored for the previous page, so they are cleared
// here; otherwise currentPageNumber() and currentScrollRatio() would answer for the old page until
// the new one reports.
void DocumentViewportController::setWebView(WebViewSurface* view) {
  assertMainThread(this);
  QObject* object = view ? view->surfaceObject() : nullptr;
  if (object == webObject_.data()) return;
  stopViewMotion();
  webObject_ = object;
  webSurface_ = view;
  // A find waiting for the page before cannot run in this one.
  waitingWebFind_.reset();
  webDocumentId_.reset();
  webPageBlocks_.reset();
  webCenterRatio_ = 0;
  webScrollRatio_ = 0;
  webReportedPage_.reset();
  webSelectedText_.clear();
  webSelectionPrefix_.clear();
}

// A page reported under one paging mode says nothing about another, so a change of mode drops it.
// Changing only fixedPages keeps it.
void DocumentViewportController::setWebPaging(WebDocumentContent::Paging paging, bool fixedPages) {
  if (paging != webPaging_) webReportedPage_.reset();
  webPaging_ = paging;
  webFixedPages_ = fixedPages;
}

void DocumentViewportController::setDarkModeRenderingEnabled(bool enabled) {
  if (darkModeRenderingEnabled_ == enabled) return;
  darkModeRenderingEnabled_ = enabled;
  applyDarkModeRendering();
}

void DocumentViewportController::applyDarkModeRendering() {
  if (PdfViewSurface* view = pdfView()) view->setColorInversion(darkModeRenderingEnabled_);
}

// Observation and notifications.

void DocumentViewportController::observeClipViewBounds() {
  PdfViewSurface* view = pdfView();
  if (!view) return;
  // Already connected to this view; connecting again would handle each change twice.
  if (observedView_ == pdfObject_) return;
  detachClipViewObserver();
  observedView_ = pdfObject_;
  // viewportGeometryChanged goes out for every change, while viewportChanged is rate-limited by
  // postViewportChanged().
  auto onChange = [this] {
    emit viewportGeometryChanged(pdfObject_.data());
    postViewportChanged();
  };
  observerConnections_.append(view->onScrolled(this, onChange));
  // The width is refitted first, so that listeners read the geometry after the refit.
  observerConnections_.append(view->onGeometryChanged(this, [this, onChange] {
    refitWidthIfNeeded();
    onChange();
  }));
}

// observedView_ is cleared along with the connections; if it stayed set, observing the same view
// again would return early with nothing connected.
void DocumentViewportController::detachClipViewObserver() {
  for (const QMetaObject::Connection& connection : observerConnections_) QObject::disconnect(connection);
  observerConnections_.clear();
  observedView_.clear();
}

// Sends the first change at once and gathers later ones into a single delayed signal. Were the
// interval 100 ms, changes at 0, 30 and 60 ms would send signals at 0 and 100 ms. The delayed
// signal means the last change of a burst is still announced.
void DocumentViewportController::postViewportChanged() {
  Clock& clock = Clock::shared();
  const Clock::TimePoint now = clock.now();
  const auto elapsed = lastViewportNotificationAt_ ? now - *lastViewportNotificationAt_ : Clock::Duration::max();
  // A time before the last news comes from a clock that started again (each test has its own):
  // no reason to hold this news back.
  if (elapsed >= viewportNotificationInterval || elapsed < Clock::Duration::zero()) {
    pendingViewportNotification_.reset();
    lastViewportNotificationAt_ = now;
    emitViewportChanged();
    return;
  }
  if (pendingViewportNotification_) return;
  // The scheduled call is not cancelled when an immediate signal overtakes it; the reset above
  // makes its number stop matching. Numbers are not reused, so an old call cannot pass for a newer
  // one.
  const quint64 task = ++lastViewportNotificationTask_;
  pendingViewportNotification_ = task;
  clock.schedule(viewportNotificationInterval - elapsed, this, [this, task] {
    if (pendingViewportNotification_ != task) return;
    pendingViewportNotification_.reset();
    lastViewportNotificationAt_ = Clock::shared().now();
    emitViewportChanged();
  });
}

void DocumentViewportController::emitViewportChanged() { emit viewportChanged(pdfObject_.data()); }

// Visible state.

std::optional<int> DocumentViewportController::currentPageNumber() const {
  // Pages count from 1. On the web, a reported page is used in marked paging; otherwise the centre
  // ratio is scaled: with 10 pages, 0.5 gives 6, and 1.0 would give 11 but is capped at 10.
  if (webView()) {
    const int pages = std::max(webPageCount_, 1);
    if (webPaging_ == WebDocumentContent::Paging::marked && webReportedPage_) {
      return std::clamp(*webReportedPage_, 1, pages);
    }
    return std::min(int(std::floor(webCenterRatio_ * pages)) + 1, pages);
  }
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return std::nullopt;
  const int count = view->pageCount();
  if (const auto page = view->pageAt(view->viewBounds().center(), true); page && *page < count) {
    return std::clamp(*page + 1, 1, std::max(count, 1));
  }
  // With no valid page at the centre of the view, the view's own current page is used, and page 1
  // if it has none.
  const auto current = view->currentPageIndex();
  return current ? std::max(*current + 1, 1) : 1;
}

double DocumentViewportController::currentScrollRatio() const {
  if (webView()) return webScrollRatio_;
  PdfViewSurface* view = pdfView();
  if (!view) return 0;
  // The distance that can be scrolled is the document's height less the view's. When everything
  // fits it is zero, and returning early avoids dividing by it.
  const double maxScroll = std::max(0.0, view->documentSize().height() - view->viewBounds().height());
  if (maxScroll <= 0) return 0;
  // The view measures from the top, so no flip is needed.
  return std::clamp(pdfScrollY() / maxScroll, 0.0, 1.0);
}

// Without a document both labels are placeholders; a document with no pages still shows its zoom.
// Web pages are counted as "p." when fixed and as "c." otherwise.
ViewportStatusLabels DocumentViewportController::viewportStatusLabels() const {
  auto percent = [](double factor) { return QStringLiteral("%1%").arg(std::lround(factor * 100)); };
  if (WebViewSurface* web = webView()) {
    const QString unit = webFixedPages_ ? QStringLiteral("p.") : QStringLiteral("c.");
    return {unit + QStringLiteral("%1/%2").arg(currentPageNumber().value_or(1)).arg(std::max(webPageCount_, 1)),
            percent(web->pageZoom())};
  }
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return {QStringLiteral("p.--"), QStringLiteral("--%")};
  if (view->pageCount() < 1) return {QStringLiteral("p.--"), percent(view->scaleFactor())};
  const int page = std::max(currentPageNumber().value_or(1), 1);
  return {QStringLiteral("p.%1/%2").arg(page).arg(view->pageCount()), percent(view->scaleFactor())};
}

// Reads the PDF view's current page only, even when a web view is attached.
std::optional<QString> DocumentViewportController::currentPageText() const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return std::nullopt;
  const auto page = view->currentPageIndex();
  if (!page) return std::nullopt;
  auto text = view->document()->pageText(*page);
  if (!text) return std::nullopt;
  return *text;
}

void DocumentViewportController::updateWebViewport(double centerRatio, double scrollRatio, std::optional<int> page) {
  // The page must be read before the ratios are stored, since currentPageNumber() is computed from
  // them.
  const auto pageBefore = currentPageNumber();
  const double scrollBefore = webScrollRatio_;
  // Infinite values and NaN become 0, as std::clamp would let NaN through to the page calculation.
  auto unit = [](double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; };
  webCenterRatio_ = unit(centerRatio);
  webScrollRatio_ = unit(scrollRatio);
  if (webPaging_ == WebDocumentContent::Paging::marked && page) webReportedPage_ = page;
  // The new values are kept either way; only the signal is skipped. A move from 0.5000 to 0.5003
  // on the same page stays silent, but a page change is announced however small the move.
  if (std::abs(webScrollRatio_ - scrollBefore) < 0.0005 && currentPageNumber() == pageBefore) return;
  postViewportChanged();
}

// Geometry.

std::optional<PageRegion> DocumentViewportController::centeredPageRegion(double width, double height) const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return std::nullopt;
  const QPointF centre = view->viewBounds().center();
  const auto page = view->pageAt(centre, true);
  if (!page || *page < 0 || *page >= view->pageCount()) return std::nullopt;
  const QPointF point = view->convertToPage(centre, *page);
  const QRectF box = QRectF(QPointF(0, 0), view->pageSize(*page)).normalized();
  // Shrinking to the page first keeps the clamps below valid, as their upper bound cannot then
  // fall under the lower. On a page 600 wide, a region of 200 centred on x = 50 would start at -50
  // and is moved to 0.
  const double w = std::min(width, box.width());
  const double h = std::min(height, box.height());
  const double x = std::clamp(point.x() - w / 2, box.left(), box.right() - w);
  const double y = std::clamp(point.y() - h / 2, box.top(), box.bottom() - h);
  return PageRegion{*page, QRectF(x, y, w, h)};
}

std::optional<QImage> DocumentViewportController::pageThumbnail(int pageIndex, double scale, double maxWidth) const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document() || pageIndex < 0 || pageIndex >= view->pageCount()) return std::nullopt;
  const auto page = view->document()->page(pageIndex);
  if (!page) return std::nullopt;
  const QSizeF box = page->size();
  if (box.width() <= 0 || box.height() <= 0 || !std::isfinite(scale) || !std::isfinite(maxWidth)) return std::nullopt;
  // The scale is held between 1 and 4, then maxWidth has the last word: a page 600 wide at scale 2
  // wants 1200, and a maxWidth of 900 renders it at a factor of 1.5.
  const double width = std::min(box.width() * std::clamp(scale, 1.0, 4.0), maxWidth);
  if (width <= 0) return std::nullopt;
  auto image = page->render(width / box.width());
  if (!image) return std::nullopt;
  return *image;
}
