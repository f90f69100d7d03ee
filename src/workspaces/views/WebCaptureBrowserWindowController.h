#pragma once

#include "base/Clock.h"
#include "documents/tabs/WebArticleCapture.h"

#include <QHash>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ElidedLabel;
class QPushButton;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class WebArticleCaptureService;

// A window with a real web view, for sites that answer a direct fetch with a browser check: the
// user passes the check, then chooses Capture (or presses Return in the window's own controls;
// Return in the page's fields stays the page's), and the page's live document is extracted and
// saved with the address the window was opened with. A load still running after 30 s is stopped
// and says so. Cancel or closing the window ends with "Browser capture was cancelled". Its
// completion is called exactly once.
//
// The web view uses a named, persistent profile ("capture"), so cookies from a passed check stay
// for later visits. Main thread only.
class WebCaptureBrowserWindowController : public QWidget {
  Q_OBJECT
 public:
  using Extract = std::function<WebArticleCaptureResult(const QString& html)>;
  using Completion = std::function<void(WebArticleCaptureResult)>;

  static constexpr QSize contentSize{960, 720};
  // A load still running this long after it started is stopped.
  static constexpr std::chrono::seconds loadTimeout{30};
  static QString cancelledMessage() { return QStringLiteral("Browser capture was cancelled"); }
  static QString loadTimeoutMessage() {
    return QStringLiteral("The webpage did not finish loading within 30 seconds, so it was stopped");
  }

  // Opens a new window on the address, kept in activeCaptureWindows until its completion runs.
  static QUuid present(const QUrl& url, const QUrl& workspaceRoot, WebArticleCaptureService& service,
                       Completion completion);
  // Every open capture window by its id; the table owns them.
  static const QHash<QUuid, WebCaptureBrowserWindowController*>& activeCaptureWindows();
  // The profile every capture window shares.
  static QWebEngineProfile* captureProfile();

  // Loads are timed on `clock` (the shared clock when none is given).
  WebCaptureBrowserWindowController(const QUrl& url, Extract extract, Completion completion, Clock* clock = nullptr);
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
  // Starts the time-out of the load that just began; a load's end drops it.
  void timeLoad();
  // Whether a key press came from the window's own controls rather than the page.
  bool keyFromOwnControls() const;

  QWebEngineView* webView_ = nullptr;
  ElidedLabel* statusLabel_ = nullptr;
  QPushButton* captureButton_ = nullptr;
  Extract extract_;
  Completion completion_;
  Clock& clock_;
  // The load being timed, by number; a time-out stops only the load it was started for.
  std::optional<quint64> timedLoad_;
  quint64 lastTimedLoad_ = 0;
  bool stoppedForTime_ = false;
};
