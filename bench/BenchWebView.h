#pragma once

#include "documents/WebDocumentContent.h"
#include "viewer/WebViewportLink.h"
#include "viewer/views/TarnwickWebDocumentView.h"

#include <QEventLoop>
#include <QVariant>

#include <optional>

// A web view in a benchmark asks nothing of the controller.
class DetachedViewport : public WebViewportLink {
 public:
  QObject* attachedWebView() const override { return nullptr; }
  void attachWebView(QObject*, int, WebDocumentContent::Paging, bool) override {}
  void detachWebView(QObject*) override {}
  void updateWebViewport(double, double, std::optional<int>) override {}
  void setWebSelection(const QString&, const QString&) override {}
  std::optional<int> currentPageNumber() const override { return std::nullopt; }
  int webPageCount() const override { return 0; }
};

// A script's result, waited for: in the bridge's world, or in the page's own.
inline QVariant evaluate(TarnwickWebDocumentView& view, const QString& script, bool inBridge = true) {
  QVariant result;
  QEventLoop loop;
  auto done = [&](const QVariant& value) {
    result = value;
    loop.quit();
  };
  if (inBridge) {
    view.evaluateBridgeScript(script, done);
  } else {
    view.evaluateScript(script, done);
  }
  loop.exec();
  return result;
}

// Before the first web view: the benchmarks run as root, where the engine's sandbox cannot start.
inline void allowWebEngineAsRoot() { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }

// Shows the content in the view and waits until it has loaded.
inline void loadContent(TarnwickWebDocumentView& view, const WebDocumentContent& content) {
  view.resize(900, 700);
  view.show();
  QEventLoop loaded;
  QObject::connect(&view, &TarnwickWebDocumentView::documentLoaded, &loaded, &QEventLoop::quit);
  view.applyInputs(content, false, false);
  loaded.exec();
}
