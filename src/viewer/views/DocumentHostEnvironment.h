#pragma once

#include <functional>

class DocumentStore;
class DocumentViewportController;
class WebViewportLink;

// What a document host reaches outside itself: the viewport controller its view attaches to
// (a web view through the controller's web link), the document store whose fit-width request it
// reads and clears, and the application's restore of a reading position waiting for the viewer.
struct DocumentHostEnvironment {
  DocumentViewportController* viewport = nullptr;
  WebViewportLink* webLink = nullptr;
  DocumentStore* documents = nullptr;
  std::function<void()> applyPendingViewportRestore = [] {};
};
