#pragma once

#include "base/Error.h"

#include <QString>
#include <QUrl>

#include <functional>

class QWidget;
class WebViewSurface;
class WebViewportLink;
struct WebDocumentContent;

// What the document host needs of the view that shows web content. The view itself is made by the
// web engine library, loaded the first time a web document is shown.
class WebDocumentPresentation {
 public:
  struct Callbacks {
    // The reader followed a link out of the document.
    std::function<void(const QUrl&)> externalLink;
    // The reader clicked a link: its address as written, the document's base, a new tab asked for.
    std::function<void(const QString& href, const QUrl& base, bool newTab)> followLink;
    // Time to apply a reading position waiting for the viewer.
    std::function<void()> viewportRestore;
  };
  using Create = WebDocumentPresentation* (*)(WebViewportLink& viewport, Callbacks callbacks, QWidget* parent);
  static constexpr char entryName[] = "webDocumentView";

  virtual ~WebDocumentPresentation() = default;

  virtual QWidget* widget() = 0;
  virtual WebViewSurface* surface() = 0;
  // Loads the content when its id is new, else only applies the dark class and whether a book
  // shows its publisher's styles; attaches the view while active, detaches it otherwise.
  virtual void applyInputs(const WebDocumentContent& content, bool isDarkMode, bool isActive,
                           bool bookStyles = true) = 0;

  // A new view, a child of `parent`; fails when the web engine cannot be loaded.
  static Result<WebDocumentPresentation*> create(WebViewportLink& viewport, Callbacks callbacks, QWidget* parent);
};
