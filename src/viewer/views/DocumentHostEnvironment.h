#pragma once

#include <QString>
#include <QUrl>

#include <functional>

class DocumentStore;
class DocumentViewportController;
class SettingsStore;
class WebViewportLink;

// What a document host reaches outside itself: the viewport controller its view attaches to
// (a web view through the controller's web link), the document store whose fit-width request it
// reads and clears, the application's restore of a reading position waiting for the viewer, and
// the settings whose "Use the book's styles" the web pages follow (none: the books' styles show),
// and where a link clicked in a web page goes (none: nowhere).
struct DocumentHostEnvironment {
  DocumentViewportController* viewport = nullptr;
  WebViewportLink* webLink = nullptr;
  DocumentStore* documents = nullptr;
  const SettingsStore* settings = nullptr;
  std::function<void()> applyPendingViewportRestore = [] {};
  std::function<void(const QString& href, const QUrl& base, bool newTab)> followLink;
  // A link inside a PDF is about to move the view: where the reader is becomes a place to go back to.
  std::function<void()> recordJump;
};
