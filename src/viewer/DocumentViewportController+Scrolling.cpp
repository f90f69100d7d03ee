/*
 * Pages, zooms and scrolls the shown document, acting on the PDF view directly or sending a script
 * to the web view. Vertical PDF moves made here mostly go through setPdfScrollY, which remembers
 * the exact position so that small steps add up. Three repeating timers on the shared Clock drive
 * the scroll animation, auto-scroll and the keyboard glide, and each stops itself when its work is
 * done. Fitting to width leaves a record per PDF view that refitWidthIfNeeded uses when the width
 * changes; the other zoom commands drop it. postViewportChanged announces a new position or zoom.
 */
#include "platform/PerformanceProbe.h"
#include "platform/pdf/PdfViewSurface.h"
#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/WebScripts.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace {
constexpr double fitInset = 16;
constexpr double zoomStep = 1.2;
constexpr double webZoomStep = 1.15;
constexpr double webZoomMin = 0.5;
constexpr double webZoomMax = 4;
// Ratios closer than this count as equal in setScrollRatio; over a scroll range of 10000 that is
// 15 units.
constexpr double scrollRatioTolerance = 0.0015;
constexpr double glideShare = 0.32;
constexpr double glideStepLimit = 34;
constexpr double glideRest = 0.2;

double seconds(Clock::Duration duration) { return std::chrono::duration<double>(duration).count(); }
}  // namespace

// Ends every motion this class drives and forgets the exact position, so the next scroll starts
// from what the view shows. The auto-scroll handler hears of a stop even if nothing was running.
void DocumentViewportController::stopViewMotion() {
  stopAutoScroll();
  stopKeyboardScroll();
  cancelScrollAnimation();
  preciseScrollY_.reset();
}

// Paging.

void DocumentViewportController::nextPage() {
  if (PdfViewSurface* view = pdfView()) {
    view->goToNextPage();
  } else if (WebViewSurface* web = webView()) {
    // The second number is the direction: 1 goes on, -1 goes back.
    web->evaluateScript(webPageStep(0.9, 1.0));
    postViewportChanged();
  }
}

void DocumentViewportController::previousPage() {
  if (PdfViewSurface* view = pdfView()) {
    view->goToPreviousPage();
  } else if (WebViewSurface* web = webView()) {
    web->evaluateScript(webPageStep(0.9, -1.0));
    postViewportChanged();
  }
}

QString DocumentViewportController::webPageStep(double factor, double direction) const {
  return webPaging_ == WebDocumentContent::Paging::marked ? WebScripts::markedPageStep(factor, direction)
                                                          : WebScripts::pageStep(factor, direction);
}

void DocumentViewportController::goToPage(int pageIndex) {
  if (PdfViewSurface* view = pdfView()) {
    if (!view->document() || view->pageCount() < 1) return;
    const int index = std::clamp(pageIndex, 0, view->pageCount() - 1);
    // Going to the page already shown would lose the reader's place within it.
    if (view->currentPageIndex() == index) return;
    view->goToPage(index);
  } else if (WebViewSurface* web = webView()) {
    if (webPageCount_ <= 0) return;
    if (webPaging_ == WebDocumentContent::Paging::marked) {
      web->evaluateScript(WebScripts::markedGoToPage(std::clamp(pageIndex, 0, webPageCount_ - 1)));
      return;
    }
    const double ratio =
        webPageCount_ == 1 ? 0.0 : double(std::clamp(pageIndex, 0, webPageCount_ - 1)) / (webPageCount_ - 1);
    web->evaluateScript(WebScripts::scrollToRatio(ratio, true));
  }
}

// Zoom.

std::optional<double> DocumentViewportController::zoomScale() const {
  if (PdfViewSurface* view = pdfView()) return view->scaleFactor();
  if (WebViewSurface* web = webView()) return web->pageZoom();
  return std::nullopt;
}

// The page whose size the zoom commands measure: the current one, or the first if the view names
// none within the document.
std::optional<int> DocumentViewportController::zoomPageIndex() const {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document() || view->pageCount() < 1) return std::nullopt;
  if (const auto current = view->currentPageIndex(); current && *current < view->pageCount()) return *current;
  return 0;
}

// Scales the page to the view's width less an inset on both sides, and records the fit. It uses
// the view unchecked, so callers make sure there is a PDF view.
void DocumentViewportController::fitWidth(double sideInset) {
  PdfViewSurface* view = pdfView();
  const auto page = zoomPageIndex();
  const double width = view->viewBounds().width();
  const double available = width - 2 * sideInset;
  const double pageWidth = page ? view->pageSize(*page).width() : 0;
  // While this is set refitWidthIfNeeded returns at once, so a change reported during the fit
  // cannot start another fit inside it.
  fittingWidth_ = true;
  if (available > 0 && pageWidth > 0) {
    // A view 1000 wide with an inset of 16 leaves 968; a page 612 wide then gets a scale of about
    // 1.58.
    const double scale = available / pageWidth;
    // The upper limit is raised where a wide view needs it, and it is not lowered again here. The
    // lower limit still holds.
    if (scale > view->maxScaleFactor()) view->setMaxScaleFactor(scale);
    view->setScaleFactor(std::clamp(scale, view->minScaleFactor(), view->maxScaleFactor()));
    const QObject* object = pdfObject_.data();
    // One connection per view object is enough, however often the width is fitted.
    if (!widthFitWatched_.contains(object)) {
      widthFitWatched_.insert(object);
      connect(object, &QObject::destroyed, this, [this, object] {
        // The records are keyed by address, and a later object may get the same one; removing the
        // entry keeps it from inheriting this fit.
        widthFits_.remove(object);
        widthFitWatched_.remove(object);
      });
    }
    // The scale is read back from the view, because refitWidthIfNeeded compares against what the
    // view really holds.
    widthFits_.insert(object, WidthFit{sideInset, width, view->scaleFactor()});
  } else {
    // The view's own size-to-fit follows its width already.
    dropWidthFit();
    view->setAutoScales(true);
  }
  fittingWidth_ = false;
  centerDocumentHorizontally();
  postViewportChanged();
}

void DocumentViewportController::dropWidthFit() { widthFits_.remove(pdfObject_.data()); }

bool DocumentViewportController::fitsWidth() const { return pdfView() && widthFits_.contains(pdfObject_.data()); }

// Keeps a fitted page fitted when the view's width changes.
void DocumentViewportController::refitWidthIfNeeded() {
  PdfViewSurface* view = pdfView();
  if (!view || fittingWidth_) return;
  const auto fit = widthFits_.constFind(pdfObject_.data());
  if (fit == widthFits_.constEnd()) return;
  // A scale other than the recorded one means something else has zoomed since, so the fit is given
  // up rather than forced back.
  if (std::abs(view->scaleFactor() - fit->scale) > 1e-6) {
    dropWidthFit();
    return;
  }
  // Differences of up to half a unit do not count as a new width.
  if (std::abs(view->viewBounds().width() - fit->width) <= 0.5) return;
  fitWidth(fit->sideInset);
}

void DocumentViewportController::zoomToFitWidth() {
  if (pdfView()) {
    fitWidth(fitInset);
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(1.0);
    postViewportChanged();
  }
}

void DocumentViewportController::zoomToFullWidth() {
  if (pdfView()) {
    fitWidth(0);
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(1.0);
    postViewportChanged();
  }
}

void DocumentViewportController::zoomToFitPage() {
  // With the record gone, a later change of width cannot bring the width fit back.
  dropWidthFit();
  if (PdfViewSurface* view = pdfView()) {
    const auto page = zoomPageIndex();
    const QRectF area = view->viewBounds().adjusted(fitInset, fitInset, -fitInset, -fitInset);
    const QSizeF size = page ? view->pageSize(*page) : QSizeF();
    if (area.width() > 0 && area.height() > 0 && size.width() > 0 && size.height() > 0) {
      // The smaller ratio lets both sides fit. For an area of 968 by 768 and a page of 612 by 792
      // the ratios are about 1.58 and 0.97, so 0.97 is used.
      const double scale = std::min(area.height() / size.height(), area.width() / size.width());
      view->setScaleFactor(std::clamp(scale, view->minScaleFactor(), view->maxScaleFactor()));
      // Comes after the scaling, which changes where the page lies. The size test above has made
      // sure that page holds a value.
      view->goToPage(*page);
    } else {
      view->setAutoScales(true);
    }
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(1.0);
    postViewportChanged();
  }
}

void DocumentViewportController::zoomToReadingColumn() {
  dropWidthFit();
  if (PdfViewSurface* view = pdfView()) {
    const auto page = zoomPageIndex();
    const double width = view->viewBounds().width() - 2 * fitInset;
    const double pageWidth = page ? view->pageSize(*page).width() : 0;
    if (width > 0 && pageWidth > 0) {
      // The column is the larger of 42 % of the width and the width less 640. At 1000 that is 420
      // against 360, so 420; at 1400 it is 588 against 760, so 760.
      const double column = std::max(0.42 * width, width - 640);
      view->setScaleFactor(std::clamp(column / pageWidth, view->minScaleFactor(), view->maxScaleFactor()));
    } else {
      view->setAutoScales(true);
    }
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(0.9);
  }
}

void DocumentViewportController::zoomIn() {
  dropWidthFit();
  if (PdfViewSurface* view = pdfView()) {
    // Only the upper limit matters when growing, as only the lower one does in zoomOut.
    view->setScaleFactor(std::min(view->scaleFactor() * zoomStep, view->maxScaleFactor()));
    centerDocumentHorizontally();
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(std::min(web->pageZoom() * webZoomStep, webZoomMax));
    // The zoom figure changed, whether or not the page moves.
    postViewportChanged();
  }
}

void DocumentViewportController::zoomOut() {
  dropWidthFit();
  if (PdfViewSurface* view = pdfView()) {
    view->setScaleFactor(std::max(view->scaleFactor() / zoomStep, view->minScaleFactor()));
    centerDocumentHorizontally();
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(std::max(web->pageZoom() / webZoomStep, webZoomMin));
    // The zoom figure changed, whether or not the page moves.
    postViewportChanged();
  }
}

void DocumentViewportController::resetZoom() {
  dropWidthFit();
  if (PdfViewSurface* view = pdfView()) {
    view->setAutoScales(true);
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(1.0);
    postViewportChanged();
  }
}

void DocumentViewportController::setZoomScale(double scale) {
  // Refused before anything changes, so a bad value leaves an existing width fit in place.
  if (!std::isfinite(scale)) return;
  dropWidthFit();
  if (PdfViewSurface* view = pdfView()) {
    view->setScaleFactor(std::clamp(scale, view->minScaleFactor(), view->maxScaleFactor()));
    centerDocumentHorizontally();
  } else if (WebViewSurface* web = webView()) {
    web->setPageZoom(std::clamp(scale, webZoomMin, webZoomMax));
  }
  postViewportChanged();
}

void DocumentViewportController::centerDocumentHorizontally() {
  PdfViewSurface* view = pdfView();
  if (!view) return;
  const double excess = view->documentSize().width() - view->viewBounds().width();
  // A narrower column is centred by the view itself.
  if (excess > 0.5) view->setScrollPosition(QPointF(excess / 2, pdfScrollY()));
}

// Scrolling.

double DocumentViewportController::maxScroll() const {
  PdfViewSurface* view = pdfView();
  // The furthest the top of the view can go; 0 when the document is no taller than the view or no
  // PDF is shown.
  return view ? std::max(0.0, view->documentSize().height() - view->viewBounds().height()) : 0.0;
}

double DocumentViewportController::pdfScrollY() const {
  PdfViewSurface* view = pdfView();
  if (!view) return 0;
  const double shown = view->scrollPosition().y();
  // The view may report a rounded position. Within half a unit the remembered value is taken as
  // the same place, so steps of 0.3 add up instead of being lost; a larger gap means something
  // else has moved the view, and its own position counts.
  return preciseScrollY_ && std::abs(*preciseScrollY_ - shown) <= 0.5 ? *preciseScrollY_ : shown;
}

void DocumentViewportController::setPdfScrollY(double y) {
  PdfViewSurface* view = pdfView();
  if (!view) return;
  // Stored before the view moves, so code run by that move already finds the exact value.
  preciseScrollY_ = y;
  view->setScrollPosition(QPointF(view->scrollPosition().x(), y));
}

void DocumentViewportController::setScrollRatio(double ratio) {
  if (!std::isfinite(ratio)) return;
  const double r = std::clamp(ratio, 0.0, 1.0);
  if (WebViewSurface* web = webView()) {
    web->evaluateScript(webPaging_ == WebDocumentContent::Paging::marked ? WebScripts::markedScrollToRatio(r)
                                                                         : WebScripts::scrollToRatio(r, false));
    // This script's answer is not read, so the requested ratio is recorded straight away;
    // restoreWebScrollRatio records the one the page reports.
    webScrollRatio_ = r;
    return;
  }
  const double range = maxScroll();
  // Leaves the view alone when it is there already, which keeps two sides that report ratios to
  // each other from nudging it back and forth.
  if (range <= 0 || std::abs(currentScrollRatio() - r) < scrollRatioTolerance) return;
  cancelScrollAnimation();
  setPdfScrollY(std::clamp(range * r, 0.0, range));
  postViewportChanged();
}

// Scrolls a web page to a ratio and reports the ratio the page really reached. The completion gets
// no value if there is no web view, the ratio is not finite or the script's answer is not a
// number.
void DocumentViewportController::restoreWebScrollRatio(double ratio,
                                                       std::function<void(std::optional<double>)> completion) {
  WebViewSurface* web = webView();
  if (!web || !std::isfinite(ratio)) {
    if (completion) completion(std::nullopt);
    return;
  }
  QPointer<DocumentViewportController> self(this);
  const double r = std::clamp(ratio, 0.0, 1.0);
  web->evaluateScript(webPaging_ == WebDocumentContent::Paging::marked ? WebScripts::markedRestoreScrollRatio(r)
                                                                       : WebScripts::restoreScrollRatio(r),
                      [self, completion = std::move(completion)](const QVariant& result) {
                        const std::optional<double> value = WebScripts::resultNumber(result);
                        if (!value) {
                          if (completion) completion(std::nullopt);
                          return;
                        }
                        const double applied = std::clamp(*value, 0.0, 1.0);
                        if (self) self->webScrollRatio_ = applied;
                        // The completion runs even if the controller is gone by now; only the
                        // stored ratio needs it.
                        if (completion) completion(applied);
                      });
}

void DocumentViewportController::scrollByViewport(bool upward, double fraction) {
  if (!std::isfinite(fraction)) return;
  if (PdfViewSurface* view = pdfView()) {
    // At least 40 units, so a very low view or a tiny fraction still moves visibly: 0.9 of a
    // height of 30 would be 27, and 40 is used.
    const double distance = std::max(std::abs(fraction) * view->viewBounds().height(), 40.0);
    scrollBy(upward ? distance : -distance, true, true, scrollAnimationDuration);
  } else if (WebViewSurface* web = webView()) {
    web->evaluateScript(webPageStep(std::abs(fraction), upward ? -1.0 : 1.0));
    postViewportChanged();
  }
}

// A positive distance goes toward the start of the document, a negative one toward its end. For a
// web page the duration is not used and the change is announced whatever notify says.
void DocumentViewportController::scrollBy(double distance, bool animated, bool notify, Clock::Duration duration) {
  if (!std::isfinite(distance)) return;
  if (pdfView()) {
    // A new scroll starts where a running animation was heading, as if it had finished.
    const double from = pdfScrollY();
    // With an animation from 100 to 300 now at 180, a further -200 aims at 500 while the motion
    // goes on from 180. Quick repeated presses thus add up in full.
    const double base = scrollAnimation_ ? scrollAnimation_->to : from;
    cancelScrollAnimation();
    // The view measures from the top: toward the start is up.
    const double target = std::clamp(base - distance, 0.0, maxScroll());
    if (animated && duration > Clock::Duration::zero()) {
      animateScrollTo(target, duration, false);
    } else {
      setPdfScrollY(target);
    }
    if (notify) postViewportChanged();
  } else if (WebViewSurface* web = webView()) {
    // The script counts distance the other way, so the sign is turned.
    web->evaluateScript(WebScripts::scrollByDistance(-distance, animated));
    postViewportChanged();
  }
}

// Replaces any running animation and starts from the present position; the view first moves at the
// first tick. The duration must be above zero, as the tick divides by it.
void DocumentViewportController::animateScrollTo(double target, Clock::Duration duration, bool easeInOut) {
  PdfViewSurface* view = pdfView();
  if (!view) return;
  const double from = pdfScrollY();
  cancelScrollAnimation();
  Clock& clock = Clock::shared();
  auto animation = std::make_unique<ScrollAnimation>();
  animation->view = view->surfaceObject();
  animation->from = from;
  animation->to = target;
  animation->lastSet = from;
  animation->start = clock.now();
  animation->duration = duration;
  animation->easeInOut = easeInOut;
  scrollAnimation_ = std::move(animation);
  scrollAnimation_->timer = clock.startRepeating(keyboardScrollTickInterval, this, [this] { animationTick(); });
}

void DocumentViewportController::cancelScrollAnimation() {
  if (scrollAnimation_ && scrollAnimation_->timer) scrollAnimation_->timer->stop();
  scrollAnimation_.reset();
}

void DocumentViewportController::animationTick() {
  ScrollAnimation* animation = scrollAnimation_.get();
  PdfViewSurface* view = pdfView();
  // The view went away, or something else moved it: the animation gives way.
  if (!animation || !view || animation->view != view->surfaceObject() ||
      std::abs(view->scrollPosition().y() - animation->lastSet) > 0.5) {
    // Letting go also covers a change of document view, since the animation remembers which
    // surface it began on.
    cancelScrollAnimation();
    return;
  }
  const double t =
      std::clamp(seconds(Clock::shared().now() - animation->start) / seconds(animation->duration), 0.0, 1.0);
  // Halfway in time, easing out has covered 0.75 of the way; easing in and out has covered 0.5,
  // and at a quarter of the time 0.125.
  const double eased = animation->easeInOut ? (t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t)) : 1 - (1 - t) * (1 - t);
  // The last step uses the target itself, so rounding in the formula cannot leave the view beside
  // it.
  const double y = t >= 1 ? animation->to : animation->from + (animation->to - animation->from) * eased;
  // Both this and the view's position are compared at the next tick, so they have to change
  // together.
  animation->lastSet = y;
  setPdfScrollY(y);
  if (t >= 1) cancelScrollAnimation();
}

void DocumentViewportController::scrollToTop() {
  if (WebViewSurface* web = webView()) {
    web->evaluateScript(WebScripts::scrollToTop());
    return;
  }
  showDocumentStart(false);
}

// Shows the top of a PDF, on request fitted to width. Returns false if there is no PDF document to
// show.
bool DocumentViewportController::showDocumentStart(bool fitWidth) {
  PdfViewSurface* view = pdfView();
  if (!view || !view->document()) return false;
  auto toStart = [this] {
    PdfViewSurface* shown = pdfView();
    if (!shown) return;
    cancelScrollAnimation();
    shown->goToPage(0);
    // Also replaces the remembered position, so the following steps count from the top.
    setPdfScrollY(0);
  };
  toStart();
  if (fitWidth) zoomToFitWidth();
  // Fitting changes the layout and may shift the view, hence the second move.
  toStart();
  // Once more after the view has settled: a fresh document may still be laying itself out.
  QPointer<DocumentViewportController> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, toStart] {
        if (!self) return;
        toStart();
        self->postViewportChanged();
      },
      Qt::QueuedConnection);
  return true;
}

void DocumentViewportController::scrollToCodeLine(int line) {
  // Lines count from 1; smaller numbers go to the first line.
  if (WebViewSurface* web = webView()) web->evaluateScript(WebScripts::scrollToCodeLine(std::max(line, 1)));
}

// The completion receives whether the anchor was shown, or no value if there was nothing to ask or
// the page's answer was not a bool.
void DocumentViewportController::revealWebAnchor(const QString& id,
                                                 std::function<void(std::optional<bool>)> completion) {
  WebViewSurface* web = webView();
  if (!web || id.isEmpty()) {
    if (completion) completion(std::nullopt);
    return;
  }
  QPointer<DocumentViewportController> self(this);
  web->evaluateScript(WebScripts::revealAnchor(id), [self, completion = std::move(completion)](const QVariant& result) {
    const std::optional<bool> shown =
        result.metaType().id() == QMetaType::Bool ? std::optional(result.toBool()) : std::nullopt;
    if (shown == true && self) self->postViewportChanged();
    if (completion) completion(shown);
  });
}

// Auto-scroll.

bool DocumentViewportController::canAutoScroll() const {
  // Only a PDF view is moved by the tick; one already at its end would stop at the first tick.
  if (!pdfView()) return false;
  const double range = maxScroll();
  // The half unit matches the point at which autoScrollTick stops, so a run is not started where
  // it would end.
  return range > 0 && pdfScrollY() < range - 0.5;
}

bool DocumentViewportController::startAutoScroll(double pagesPerMinute) {
  if (!canAutoScroll()) return false;
  // A run in progress ends first, so the handler hears false and then true when only the speed
  // changes.
  stopAutoScroll();
  // The floor keeps the speed positive; the tick treats zero or less as a reason to stop.
  autoScrollPagesPerMinute_ = std::isfinite(pagesPerMinute) ? std::max(pagesPerMinute, 0.1) : 0.1;
  Clock& clock = Clock::shared();
  autoScrollLastTickAt_ = clock.now();
  autoScrollTimer_ = clock.startRepeating(autoScrollTickInterval, this, [this] { autoScrollTick(); });
  if (autoScrollStateHandler_) autoScrollStateHandler_(true, autoScrollPagesPerMinute_);
  return true;
}

bool DocumentViewportController::stopAutoScroll() {
  const bool wasRunning = bool(autoScrollTimer_);
  if (autoScrollTimer_) autoScrollTimer_->stop();
  autoScrollTimer_.reset();
  autoScrollLastTickAt_.reset();
  // Called with the timer already gone, so the state it reports is the actual one. It is called
  // when nothing was running too; the return value tells the difference.
  if (autoScrollStateHandler_) autoScrollStateHandler_(false, autoScrollPagesPerMinute_);
  return wasRunning;
}

void DocumentViewportController::autoScrollTick() {
  PdfViewSurface* view = pdfView();
  if (!view || autoScrollPagesPerMinute_ <= 0) {
    stopAutoScroll();
    return;
  }
  const Clock::TimePoint now = Clock::shared().now();
  // The step follows the time really passed, so a late tick covers more ground and the speed stays
  // even. A clock that goes backwards counts as no time.
  const double dt = autoScrollLastTickAt_ ? std::max(0.0, seconds(now - *autoScrollLastTickAt_)) : 0.0;
  autoScrollLastTickAt_ = now;
  if (dt == 0) return;
  const double range = maxScroll();
  if (range <= 0) {
    stopAutoScroll();
    return;
  }
  // Speed is in heights of the page being read, whatever its size.
  double pageHeight = view->viewBounds().height();
  if (view->document() && view->pageCount() > 0) {
    const int index = std::clamp(currentPageNumber().value_or(1) - 1, 0, view->pageCount() - 1);
    pageHeight = view->convertRectFromPage(QRectF(QPointF(0, 0), view->pageSize(index)), index).height();
  }
  pageHeight = std::max(pageHeight, 1.0);
  // For a page 900 high at 2 pages a minute, a tick after 0.1 seconds moves 0.1 * 900 * 2 / 60 = 3
  // units.
  const double distance = dt * pageHeight * autoScrollPagesPerMinute_ / 60;
  if (!(distance > 0)) return;
  // A user's own scroll (wheel, keys) is where the next step starts from.
  const double y = std::clamp(pdfScrollY() + distance, 0.0, range);
  setPdfScrollY(y);
  postViewportChanged();
  if (y >= range - 0.5) stopAutoScroll();
}

// Keyboard glide.

double DocumentViewportController::queueKeyboardScroll(double distance) {
  if (std::isfinite(distance)) keyboardScrollPendingDelta_ += distance;
  if (!keyboardScrollTimer_) {
    keyboardScrollTimer_ =
        Clock::shared().startRepeating(keyboardScrollTickInterval, this, [this] { keyboardScrollTick(); });
  }
  return keyboardScrollPendingDelta_;
}

void DocumentViewportController::stopKeyboardScroll() {
  if (keyboardScrollTimer_) keyboardScrollTimer_->stop();
  keyboardScrollTimer_.reset();
  keyboardScrollPendingDelta_ = 0;
  keyboardScrollLastTickAt_.reset();
}

void DocumentViewportController::keyboardScrollTick() {
  const auto interval = PerformanceProbe::begin("KeyboardScrollTick");
  const Clock::TimePoint now = Clock::shared().now();
  std::optional<double> tickInterval;
  if (keyboardScrollLastTickAt_) tickInterval = Clock::millisecondsBetween(*keyboardScrollLastTickAt_, now);
  keyboardScrollLastTickAt_ = now;
  const double pending = keyboardScrollPendingDelta_;
  // A rest below this is dropped, since a share of a share would never reach zero.
  if (std::abs(pending) >= glideRest) {
    // Each tick takes 32 % of what remains, at most 34 units: from 100 it moves 32 and leaves 68,
    // then about 21.8. From 200 the share would be 64, so 34 is taken. Long distances run at a
    // steady pace and slow down at the end.
    const double step = std::clamp(pending * glideShare, -glideStepLimit, glideStepLimit);
    keyboardScrollPendingDelta_ = pending - step;
    // The PDF's own scroll report tells the rest of the application.
    scrollBy(step, false, false, scrollAnimationDuration);
  } else {
    stopKeyboardScroll();
  }
  // The time between ticks is only recorded; unlike auto-scroll, the step does not depend on it.
  // The first tick of a glide has no interval to report.
  PerformanceProbe::recordKeyboardTick(tickInterval, PerformanceProbe::end(interval));
}
