#pragma once

#include "documents/ReaderPage.h"
#include "documents/WebDocumentContent.h"
#include "support/Waiting.h"
#include "support/WebSurfaceScripts.h"
#include "viewer/WebViewportLink.h"
#include "viewer/views/TarnwickWebDocumentView.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QObject>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// Stands in for the viewport controller: records what the web view tells it and answers the
// page number a test sets. changed() fires on every call, so tests wait for it.
class RecordingViewport : public QObject, public WebViewportLink {
  Q_OBJECT
 public:
  struct Viewport {
    double centerRatio = 0;
    double scrollRatio = 0;
    std::optional<int> page;
  };

  QObject* attachedWebView() const override { return attached; }
  void attachWebView(QObject* view, int logicalPageCount, WebDocumentContent::Paging paging, bool fixedPages) override {
    attached = view;
    pageCount = logicalPageCount;
    attachedPaging = paging;
    attachedFixedPages = fixedPages;
    ++attachCalls;
    emit changed();
  }
  void detachWebView(QObject* view) override {
    if (attached == view) {
      attached = nullptr;
      pageCount = 0;
    }
    emit changed();
  }
  void updateWebViewport(double centerRatio, double scrollRatio, std::optional<int> page) override {
    viewports.push_back({centerRatio, scrollRatio, page});
    emit changed();
  }
  void setWebSelection(const QString& text, const QString& prefix) override {
    selections.push_back({text, prefix});
    emit changed();
  }
  std::optional<int> currentPageNumber() const override { return currentPage; }
  int webPageCount() const override { return pageCount; }

  QObject* attached = nullptr;
  int pageCount = 0;
  WebDocumentContent::Paging attachedPaging = WebDocumentContent::Paging::sliced;
  bool attachedFixedPages = false;
  int attachCalls = 0;
  std::optional<int> currentPage;
  std::vector<Viewport> viewports;
  std::vector<std::pair<QString, QString>> selections;

 signals:
  void changed();
};

namespace WebViewHarness {
// A script's result, waited for.
inline QVariant run(TarnwickWebDocumentView& view, const QString& script, bool inBridge = true) {
  return runSurfaceScript(view, script, inBridge);
}

// A JSON string literal, as the application passes texts into a page.
inline QString literal(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

inline WebDocumentContent content(const QString& body, const QUrl& baseURL = {}, int logicalPageCount = 4) {
  WebDocumentContent content;
  content.html = readerHTMLPage(body);
  content.baseURL = baseURL;
  content.logicalPageCount = logicalPageCount;
  return content;
}

// A shown view with the content loaded; null (and a test failure) when the load failed.
inline std::unique_ptr<TarnwickWebDocumentView> show(WebViewportLink& viewport, const WebDocumentContent& content,
                                                     bool active = true, QSize size = QSize(800, 600)) {
  auto view = std::make_unique<TarnwickWebDocumentView>(viewport);
  view->resize(size);
  view->show();
  QSignalSpy loaded(view.get(), &TarnwickWebDocumentView::documentLoaded);
  QSignalSpy restored(view.get(), &TarnwickWebDocumentView::viewportRestoreRequested);
  view->applyInputs(content, false, active);
  if (!waitUntil(view.get(), &TarnwickWebDocumentView::documentLoaded, [&] { return loaded.count() > 0; })) {
    ADD_FAILURE() << "the document never finished loading";
    return nullptr;
  }
  EXPECT_TRUE(loaded.first().at(1).toBool()) << "the document failed to load";
  // An active view asks for the pending restore right after the load; let that pass.
  if (active && !waitUntil(view.get(), &TarnwickWebDocumentView::viewportRestoreRequested,
                           [&] { return restored.count() > 0; })) {
    ADD_FAILURE() << "no restore after the load";
  }
  return view;
}
}  // namespace WebViewHarness
