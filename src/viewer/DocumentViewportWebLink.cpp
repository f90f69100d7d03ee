#include "viewer/DocumentViewportWebLink.h"

#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"

QObject* DocumentViewportWebLink::attachedWebView() const {
  WebViewSurface* surface = controller_.webView();
  return surface ? surface->surfaceObject() : nullptr;
}

void DocumentViewportWebLink::attachWebView(QObject* view, int logicalPageCount, WebDocumentContent::Paging paging,
                                            bool fixedPages) {
  auto* surface = dynamic_cast<WebViewSurface*>(view);
  if (!surface) return;
  // A newly attached view is news to the status figures even when its page never moves, which
  // is no viewport report of the page's own (a fixed page at its top, at the zoom it had).
  const bool changed = attachedWebView() != view || controller_.webPageCount() != logicalPageCount ||
                       controller_.webPaging() != paging || controller_.webFixedPages() != fixedPages;
  controller_.setPdfView(nullptr);
  controller_.setWebView(surface);
  controller_.setWebPageCount(logicalPageCount);
  controller_.setWebPaging(paging, fixedPages);
  if (changed) controller_.postViewportChanged();
}

void DocumentViewportWebLink::detachWebView(QObject* view) {
  if (!view || attachedWebView() != view) return;
  controller_.setWebView(nullptr);
  controller_.setWebPageCount(0);
  controller_.setWebPaging(WebDocumentContent::Paging::sliced, false);
}

void DocumentViewportWebLink::updateWebViewport(double centerRatio, double scrollRatio, std::optional<int> page) {
  controller_.updateWebViewport(centerRatio, scrollRatio, page);
}

void DocumentViewportWebLink::setWebSelection(const QString& text, const QString& prefix) {
  controller_.setWebSelection(text, prefix);
}

std::optional<int> DocumentViewportWebLink::currentPageNumber() const { return controller_.currentPageNumber(); }

int DocumentViewportWebLink::webPageCount() const { return controller_.webPageCount(); }

void DocumentViewportWebLink::webDocumentReady(QObject* view) {
  if (view && attachedWebView() == view) controller_.webDocumentReady();
}

void DocumentViewportWebLink::zoomWebView(int step) {
  if (step > 0) controller_.zoomIn();
  if (step < 0) controller_.zoomOut();
}
