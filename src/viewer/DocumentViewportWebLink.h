#pragma once

#include "viewer/WebViewportLink.h"

class DocumentViewportController;

// The web document view's link to the real viewport controller. The view passed in must be a
// WebViewSurface as well (the web document view is); anything else is not attached.
class DocumentViewportWebLink : public WebViewportLink {
 public:
  explicit DocumentViewportWebLink(DocumentViewportController& controller) : controller_(controller) {}

  QObject* attachedWebView() const override;
  void attachWebView(QObject* view, int logicalPageCount, WebDocumentContent::Paging paging, bool fixedPages) override;
  void detachWebView(QObject* view) override;
  void updateWebViewport(double centerRatio, double scrollRatio, std::optional<int> page) override;
  void setWebSelection(const QString& text, const QString& prefix) override;
  std::optional<int> currentPageNumber() const override;
  int webPageCount() const override;
  void zoomWebView(int step) override;
  void webDocumentReady(QObject* view) override;

 private:
  DocumentViewportController& controller_;
};
