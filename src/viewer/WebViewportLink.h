#pragma once

#include "documents/WebDocumentContent.h"

#include <QObject>

#include <optional>

class QString;

// What the web document view needs of the viewport controller: attaching itself, handing on
// the page's viewport and selection reports, and reading the page the selection sits on. The
// view is named by its QObject, held by the controller weakly. Main thread only.
class WebViewportLink {
 public:
  virtual ~WebViewportLink() = default;

  // The attached web view, or null.
  virtual QObject* attachedWebView() const = 0;
  // Clears the PDF view, attaches this web view and sets the logical page count, how its pages
  // are found and whether they are fixed-layout pages.
  virtual void attachWebView(QObject* view, int logicalPageCount, WebDocumentContent::Paging paging,
                             bool fixedPages) = 0;
  // Only when this very view is attached: clears it and sets the page count to 0.
  virtual void detachWebView(QObject* view) = 0;

  // The page's report; `page` is the logical page it says is on screen (1-based), which a page
  // in marked paging sends.
  virtual void updateWebViewport(double centerRatio, double scrollRatio, std::optional<int> page) = 0;
  // Mirrors the page's selection (text trimmed) and the text before it.
  virtual void setWebSelection(const QString& text, const QString& prefix) = 0;
  virtual std::optional<int> currentPageNumber() const = 0;
  virtual int webPageCount() const = 0;
  // The reader turned the zoom wheel over the attached view: one step in (positive) or out, as
  // the zoom commands step.
  virtual void zoomWebView(int step) { (void)step; }
  // The view's page of the document it shows has finished loading (see
  // WebViewSurface::isDocumentReady()).
  virtual void webDocumentReady(QObject* view) { (void)view; }
};
