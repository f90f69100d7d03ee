#pragma once

#include <QUrl>
#include <QWebEnginePage>

#include <functional>

class QWebEngineNewWindowRequest;

// A page that stays on its document. In-page links (fragments) move within it; a link the
// reader clicks to an http, https or mailto address is handed out; nothing else navigates and
// no window opens.
class WebDocumentPage : public QWebEnginePage {
 public:
  WebDocumentPage(QWebEngineProfile* profile, QObject* parent, std::function<void(const QUrl&)> onExternalLink);

  // The address the page may load; every other one is refused.
  void setDocumentAddress(const QUrl& address) { documentAddress_ = address; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                const QString& sourceID) override;

 private:
  void newWindowRequested(QWebEngineNewWindowRequest& request);
  void handOut(const QUrl& url);

  std::function<void(const QUrl&)> onExternalLink_;
  QUrl documentAddress_;
};
