#include "viewer/DocumentViewportWebLink.h"

#include "platform/web/WebViewSurface.h"
#include "viewer/DocumentViewportController.h"

QObject* DocumentViewportWebLink::attachedWebView() const {
  WebViewSurface* surface = controller_.webView();
  return surface ? surface->surfaceObject() : nullptr;
}

void DocumentViewportWebLink::attachWebView(QObject* view, int logicalPageCount) {
  auto* surface = dynamic_cast<WebViewSurface*>(view);
  if (!surface) return;
  controller_.setPdfView(nullptr);
  controller_.setWebView(surface);
  controller_.setWebPageCount(logicalPageCount);
}

void DocumentViewportWebLink::detachWebView(QObject* view) {
  if (!view || attachedWebView() != view) return;
  controller_.setWebView(nullptr);
  controller_.setWebPageCount(0);
}

void DocumentViewportWebLink::updateWebViewport(double centerRatio, double scrollRatio) {
  controller_.updateWebViewport(centerRatio, scrollRatio);
}

void DocumentViewportWebLink::setWebSelection(const QString& text, const QString& prefix) {
  controller_.setWebSelection(text, prefix);
}

std::optional<int> DocumentViewportWebLink::currentPageNumber() const { return controller_.currentPageNumber(); }

int DocumentViewportWebLink::webPageCount() const { return controller_.webPageCount(); }
