#pragma once

#include "documents/tabs/WebArticleCapture.h"

#include <QHash>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>

class ElidedLabel;
class QPushButton;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class WebArticleCaptureService;

// A window with a real web view, for sites that answer a direct fetch with a browser check: the
// user passes the check, then chooses Capture, and the page's live document is extracted and
// saved with the address the window was opened with. Cancel or closing the window ends with
// "Browser capture was cancelled". Its completion is called exactly once.
//
// The web view uses a named, persistent profile ("capture"), so cookies from a passed check stay
// for later visits. Main thread only.
class WebCaptureBrowserWindowController : public QWidget {
  Q_OBJECT
 public:
  using Extract = std::function<WebArticleCaptureResult(const QString& html)>;
  using Completion = std::function<void(WebArticleCaptureResult)>;

  static constexpr QSize contentSize{960, 720};
  static QString cancelledMessage() { return QStringLiteral("Browser capture was cancelled"); }

  // Opens a new window on the address, kept in activeCaptureWindows until its completion runs.
  static QUuid present(const QUrl& url, const QUrl& workspaceRoot, WebArticleCaptureService& service,
                       Completion completion);
  // Every open capture window by its id; the table owns them.
  static const QHash<QUuid, WebCaptureBrowserWindowController*>& activeCaptureWindows();
  // The profile every capture window shares.
  static QWebEngineProfile* captureProfile();

  WebCaptureBrowserWindowController(const QUrl& url, Extract extract, Completion completion);
  ~WebCaptureBrowserWindowController() override;

  QWebEngineView* webView() const { return webView_; }
  QString statusText() const;
  bool isCaptureEnabled() const;

  void goBack();
  void reloadPage();
  void cancelCapture();
  void capturePage();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setStatus(const QString& text, std::optional<bool> captureEnabled);
  void loadingChanged(const QWebEngineLoadingInfo& info);
  void finish(WebArticleCaptureResult result);

  QWebEngineView* webView_ = nullptr;
  ElidedLabel* statusLabel_ = nullptr;
  QPushButton* captureButton_ = nullptr;
  Extract extract_;
  Completion completion_;
};
