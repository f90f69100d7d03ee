#include "viewer/ViewerDocumentViewport.h"

#include "documents/DocumentDriver.h"
#include "platform/pdf/PdfViewSurface.h"
#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

ViewerDocumentViewport::ViewerDocumentViewport(DocumentViewportController& controller) : controller_(controller) {}

std::optional<ViewportPosition> ViewerDocumentViewport::currentPosition(const DocumentDriver& driver) const {
  if (const std::optional<WebDocumentContent> content = driver.webDocument()) {
    WebViewSurface* web = controller_.webView();
    if (!web) return std::nullopt;
    // A web view that says which content it shows must show this driver's.
    if (const std::optional<QUuid> shown = controller_.webDocumentId(); shown && *shown != content->id) {
      return std::nullopt;
    }
    return ViewportPosition{controller_.currentPageNumber().value_or(1), web->pageZoom(),
                            controller_.currentScrollRatio()};
  }
  if (!showsPdfDocument(driver.pdfDocument())) return std::nullopt;
  const std::optional<int> page = controller_.currentPageNumber();
  if (!page) return std::nullopt;
  return ViewportPosition{*page, controller_.pdfView()->scaleFactor(), controller_.currentScrollRatio()};
}

bool ViewerDocumentViewport::showsPdfDocument(const PdfDocument* document) const {
  PdfViewSurface* view = controller_.pdfView();
  // Copies of one handle are the same document; another open of the same file is not.
  return document && view && view->document() && *view->document() == *document;
}

// A restore moves the PDF through the controller's own operations, so the view is centred,
// tiny moves are skipped and the rest of the application hears of the change.

void ViewerDocumentViewport::goToPage(int pageIndex) {
  if (controller_.pdfView()) controller_.goToPage(pageIndex);
}

void ViewerDocumentViewport::setZoomScale(double zoom) {
  if (!controller_.pdfView() || !std::isfinite(zoom) || zoom <= 0) return;
  controller_.setZoomScale(zoom);
}

void ViewerDocumentViewport::setScrollRatio(double ratio) {
  if (controller_.pdfView()) controller_.setScrollRatio(ratio);
}

bool ViewerDocumentViewport::hasWebView() const { return controller_.webView() != nullptr; }

QString ViewerDocumentViewport::scrollRestoreScript(double ratio, bool marked) {
  const double safe = std::isfinite(ratio) ? std::clamp(ratio, 0.0, 1.0) : 0.0;
  // A book in pages places a ratio of the whole book itself (one item may be all it shows).
  const QString placed =
      marked ? QStringLiteral(" if (window.tarnwickScrollToRatio) return window.tarnwickScrollToRatio(ratio);")
             : QString();
  return QStringLiteral(
             "(function (ratio) {"
             " if (!window.__tarnwickReady) return null;") +
         placed +
         QStringLiteral(
             " var root = document.scrollingElement || document.documentElement;"
             " window.scrollTo(0, ratio * Math.max(0, root.scrollHeight - window.innerHeight));"
             " return ratio;"
             "})(%1)")
             .arg(safe, 0, 'g', 17);
}

void ViewerDocumentViewport::restoreWebScrollRatio(double ratio,
                                                   std::function<void(std::optional<double>)> completion) {
  WebViewSurface* web = controller_.webView();
  if (!web) {
    if (completion) completion(std::nullopt);
    return;
  }
  web->evaluateScript(scrollRestoreScript(ratio, controller_.webPaging() == WebDocumentContent::Paging::marked),
                      [completion = std::move(completion)](const QVariant& result) {
                        if (!completion) return;
                        const int type = result.metaType().id();
                        const bool number =
                            type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong;
                        completion(number ? std::optional(result.toDouble()) : std::nullopt);
                      });
}

void ViewerDocumentViewport::revealWebAnchor(const QString& id, std::function<void(std::optional<bool>)> completion) {
  controller_.revealWebAnchor(id, std::move(completion));
}
