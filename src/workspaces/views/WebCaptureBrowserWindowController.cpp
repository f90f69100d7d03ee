/*
 * Shows a page in a real web view and turns it into one result: a capture or an error. Page
 * signals drive the status line and whether Capture is enabled; capturing reads the page's HTML
 * asynchronously, hands it to the extractor, and on success ends the window. Each ending empties
 * the stored completion before calling it, which is what keeps the answer single. For windows
 * opened through the static present, that completion also takes the window out of the shared table
 * and schedules its deletion.
 */
#include "workspaces/views/WebCaptureBrowserWindowController.h"

#include "app/views/controls/ElidedLabel.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "workspaces/WebArticleCaptureService.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <utility>

namespace {
// Built on first use and shared by present, which adds windows, and by their completions, which
// take them out.
QHash<QUuid, WebCaptureBrowserWindowController*>& table() {
  static QHash<QUuid, WebCaptureBrowserWindowController*> windows;
  return windows;
}
}  // namespace

const QHash<QUuid, WebCaptureBrowserWindowController*>& WebCaptureBrowserWindowController::activeCaptureWindows() {
  return table();
}

QWebEngineProfile* WebCaptureBrowserWindowController::captureProfile() {
  // The application object owns the profile; the QPointer turns null if it is destroyed, so a
  // stale pointer is never returned.
  static QPointer<QWebEngineProfile> shared;
  if (!shared) {
    shared = new QWebEngineProfile(QStringLiteral("capture"), qApp);
    shared->setPersistentCookiesPolicy(QWebEngineProfile::ForcePersistentCookies);
  }
  return shared;
}

QUuid WebCaptureBrowserWindowController::present(const QUrl& url, const QUrl& workspaceRoot,
                                                 WebArticleCaptureService& service, Completion completion) {
  // The id exists before the window does because the completion captures it, and uses it to find
  // the window in the table.
  const QUuid id = QUuid::createUuid();
  auto* window = new WebCaptureBrowserWindowController(
      url,
      [&service, url, workspaceRoot](const QString& html) { return service.extractArticle(html, url, workspaceRoot); },
      [id, completion = std::move(completion)](WebArticleCaptureResult result) {
        // The completion runs inside one of the window's own methods, so deletion waits for the
        // event loop; a plain delete would destroy the object under its caller. Taking the entry
        // first means the table no longer lists the window when the caller hears the result.
        if (WebCaptureBrowserWindowController* done = table().take(id)) done->deleteLater();
        if (completion) completion(std::move(result));
      },
      &service.clock());
  table().insert(id, window);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // Centres the content size in the usable screen area: with 1920 by 1080 available from the
    // origin, the window's top left lands at 480, 180.
    QRect frame(QPoint(), contentSize);
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
  return id;
}

WebCaptureBrowserWindowController::WebCaptureBrowserWindowController(const QUrl& url, Extract extract,
                                                                     Completion completion, Clock* clock)
    : extract_(std::move(extract)), completion_(std::move(completion)), clock_(clock ? *clock : Clock::shared()) {
  setWindowTitle(QStringLiteral("Open Webpage"));
  setWindowFlag(Qt::Window);
  resize(contentSize);

  auto* back = new TarnwickIconButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), 26, this);
  auto* reload = new TarnwickIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload"), 26, this);
  statusLabel_ = new ElidedLabel(QStringLiteral("Loading webpage..."), Qt::ElideMiddle, this);
  statusLabel_->setColor(Palette::mutedInk());
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  captureButton_ = new QPushButton(QStringLiteral("Capture"), this);
  // Qt lets a default button answer Return only inside a dialog; in this plain window
  // keyPressEvent does that work.
  captureButton_->setDefault(true);
  captureButton_->setEnabled(false);
  connect(back, &QAbstractButton::clicked, this, &WebCaptureBrowserWindowController::goBack);
  connect(reload, &QAbstractButton::clicked, this, &WebCaptureBrowserWindowController::reloadPage);
  connect(cancel, &QPushButton::clicked, this, &WebCaptureBrowserWindowController::cancelCapture);
  connect(captureButton_, &QPushButton::clicked, this, &WebCaptureBrowserWindowController::capturePage);

  auto* toolbar = new QWidget(this);
  toolbar->setFixedHeight(42);
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(10, 7, 10, 7);
  row->setSpacing(8);
  row->addWidget(back, 0, Qt::AlignVCenter);
  row->addWidget(reload, 0, Qt::AlignVCenter);
  row->addWidget(statusLabel_, 1, Qt::AlignVCenter);
  row->addStretch(0);
  row->addWidget(cancel, 0, Qt::AlignVCenter);
  row->addWidget(captureButton_, 0, Qt::AlignVCenter);

  webView_ = new QWebEngineView(this);
  // The view is the page's parent, so deleting the view in the destructor deletes the page too.
  webView_->setPage(new QWebEnginePage(captureProfile(), webView_));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(toolbar);
  column->addWidget(webView_, 1);

  QWebEnginePage* page = webView_->page();
  connect(page, &QWebEnginePage::loadStarted, this, [this] {
    setStatus(QStringLiteral("Loading webpage..."), false);
    timeLoad();
  });
  connect(page, &QWebEnginePage::loadingChanged, this, &WebCaptureBrowserWindowController::loadingChanged);
  connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (!ok) return;  // the failure was reported with its reason
    const QUrl current = webView_->url();
    setStatus(current.isEmpty() ? QStringLiteral("Ready to capture") : current.toString(), true);
  });
  // Loading starts after the connections above, so the first load is also timed and reported.
  webView_->load(url);
}

WebCaptureBrowserWindowController::~WebCaptureBrowserWindowController() {
  // The page goes before the shared profile could.
  delete webView_;
}

QString WebCaptureBrowserWindowController::statusText() const { return statusLabel_->text(); }

bool WebCaptureBrowserWindowController::isCaptureEnabled() const { return captureButton_->isEnabled(); }

// An empty captureEnabled changes the text and leaves the button as it is.
void WebCaptureBrowserWindowController::setStatus(const QString& text, std::optional<bool> captureEnabled) {
  statusLabel_->setText(text);
  if (captureEnabled) captureButton_->setEnabled(*captureEnabled);
}

void WebCaptureBrowserWindowController::timeLoad() {
  stoppedForTime_ = false;
  // Old time-outs are not cancelled; they are outnumbered. If load 1 starts at 0 s and load 2 at
  // 20 s, the call at 30 s carries 1, finds 2 being timed and does nothing, while load 2 keeps its
  // full time until 50 s.
  const quint64 load = ++lastTimedLoad_;
  timedLoad_ = load;
  clock_.schedule(loadTimeout, this, [this, load] {
    if (timedLoad_ != load) return;
    timedLoad_.reset();
    // Set before stop(), because stopping can make the engine report a failed load, and
    // loadingChanged needs the flag to ignore it.
    stoppedForTime_ = true;
    webView_->stop();
    // What arrived may be enough to capture; the reader decides, or reloads.
    setStatus(loadTimeoutMessage(), true);
  });
}

void WebCaptureBrowserWindowController::loadingChanged(const QWebEngineLoadingInfo& info) {
  // Any end of a load ends its time-out.
  if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) timedLoad_.reset();
  // The load stopped for taking too long keeps that sentence rather than the engine's "aborted".
  if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || stoppedForTime_) return;
  // A page the server answered with an error status has committed and can be captured; a
  // failure to reach it (no connection, no such host, a bad certificate) has not.
  const bool committed = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
  setStatus(info.errorString(), committed);
}

void WebCaptureBrowserWindowController::goBack() {
  if (webView_->history()->canGoBack()) webView_->back();
}

void WebCaptureBrowserWindowController::reloadPage() {
  // Capture goes off at once, so the old page cannot be taken while its replacement is on the way.
  setStatus(QStringLiteral("Reloading webpage..."), false);
  webView_->reload();
}

void WebCaptureBrowserWindowController::cancelCapture() {
  finish(std::unexpected(WebArticleCaptureError{cancelledMessage()}));
}

void WebCaptureBrowserWindowController::capturePage() {
  // The script's answer arrives later, so the disabled button keeps both a click and Return from
  // starting a second capture meanwhile. The failures below enable it again for another try.
  setStatus(QStringLiteral("Capturing webpage..."), false);
  // The window may be closed and deleted before the script answers; the guarded pointer then reads
  // as null and the answer is dropped.
  const QPointer<WebCaptureBrowserWindowController> self(this);
  webView_->page()->runJavaScript(QStringLiteral("document.documentElement.outerHTML"), [self](const QVariant& value) {
    if (!self) return;
    // A script that could not deliver the HTML gives a value that is not a string; the window
    // stays open.
    if (value.typeId() != QMetaType::QString) {
      self->setStatus(QStringLiteral("Capture failed"), true);
      return;
    }
    WebArticleCaptureResult captured = self->extract_(value.toString());
    // Checked again because the extractor is outside code, and the window may have gone while it
    // ran.
    if (!self) return;
    if (!captured) {
      self->setStatus(QStringLiteral("Capture failed: ") + captured.error().message, true);
      return;
    }
    self->finish(std::move(captured));
  });
}

// The shared ending for Cancel and for a successful capture; a second call finds no completion and
// returns.
void WebCaptureBrowserWindowController::finish(WebArticleCaptureResult result) {
  if (!completion_) return;
  // Taken before the window closes, so the close reports nothing a second time.
  const Completion completion = std::exchange(completion_, nullptr);
  close();
  // The completion is a local by now, so it stays alive while it runs, whatever it does to the
  // window.
  completion(std::move(result));
}

bool WebCaptureBrowserWindowController::keyFromOwnControls() const {
  // The window's own focus child, whether or not the window is active now.
  const QWidget* focused = focusWidget();
  // The web view can pass focus to a child widget, so its descendants count as the page too. With
  // no focused widget at all, the key counts as the window's own.
  return !focused || (focused != webView_ && !webView_->isAncestorOf(focused));
}

void WebCaptureBrowserWindowController::keyPressEvent(QKeyEvent* event) {
  // Return in the page belongs to the page (a search field, a login form); the page hands on keys
  // it does not use, and those must not capture either.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && captureButton_->isEnabled() &&
      keyFromOwnControls()) {
    capturePage();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Closing from the title bar arrives here with the completion still set and counts as cancelling.
// After finish it is already empty, and the event only closes the window.
void WebCaptureBrowserWindowController::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!completion_) return;
  const Completion completion = std::exchange(completion_, nullptr);
  completion(std::unexpected(WebArticleCaptureError{cancelledMessage()}));
}
