#include "viewer/views/WebDocumentPage.h"

#include <QLoggingCategory>
#include <QWebEngineNewWindowRequest>

#include <utility>

namespace {
// What the page says on its console (such as scripts the page's policy refused): quiet unless asked for.
Q_LOGGING_CATEGORY(lcWebDocument, "tarnwick.webdocument", QtWarningMsg)

QUrl withoutFragment(QUrl url) {
  url.setFragment(QString());
  return url;
}
}  // namespace

WebDocumentPage::WebDocumentPage(QWebEngineProfile* profile, QObject* parent,
                                 std::function<void(const QUrl&)> onExternalLink)
    : QWebEnginePage(profile, parent), onExternalLink_(std::move(onExternalLink)) {
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { newWindowRequested(request); });
}

bool WebDocumentPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (isMainFrame && !documentAddress_.isEmpty() && withoutFragment(url) == documentAddress_) return true;
  if (isMainFrame && type == NavigationTypeLinkClicked) handOut(url);
  return false;
}

// A link meant for a new window (target="_blank") is handed out the same way when the reader
// clicked it; no window is ever opened.
void WebDocumentPage::newWindowRequested(QWebEngineNewWindowRequest& request) {
  if (request.isUserInitiated()) handOut(request.requestedUrl());
}

void WebDocumentPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                               const QString&) {
  if (level == ErrorMessageLevel) {
    qCInfo(lcWebDocument, "page: %s (line %d)", qPrintable(message), line);
  } else {
    qCDebug(lcWebDocument, "page: %s (line %d)", qPrintable(message), line);
  }
}

void WebDocumentPage::handOut(const QUrl& url) {
  const QString scheme = url.scheme();
  if (onExternalLink_ &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))) {
    onExternalLink_(url);
  }
}
