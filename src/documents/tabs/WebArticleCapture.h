#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

// A web article saved into the workspace: its address, the saved page file, its title and the
// readable part of the page.
struct WebArticleCapture {
  QUrl url;
  QUrl fileURL;
  QString title;
  QString readableHTML;
};

// Why a capture failed. An HTTP status marked as a browser challenge (the site wants a person
// at a browser) can still be captured through the capture browser.
struct WebArticleCaptureError {
  QString message;
  std::optional<int> httpStatus;
  bool browserChallenge = false;

  static WebArticleCaptureError forHttpStatus(int status, bool challenge) {
    return {challenge
                ? QStringLiteral("The website blocked direct capture with a browser challenge (HTTP %1)").arg(status)
                : QStringLiteral("The website returned HTTP %1").arg(status),
            status, challenge};
  }
  static WebArticleCaptureError unableToDecode() {
    return {QStringLiteral("The website HTML could not be decoded"), std::nullopt, false};
  }
  static WebArticleCaptureError articleNotFound() {
    return {QStringLiteral("No readable article content was found"), std::nullopt, false};
  }
};

using WebArticleCaptureResult = std::expected<WebArticleCapture, WebArticleCaptureError>;

// Captures articles into the workspace by fetching them directly. The workspace subsystem
// implements it.
class WebArticleCapturer {
 public:
  virtual ~WebArticleCapturer() = default;

  // The article captured from this address before, when the workspace holds one.
  virtual std::optional<WebArticleCapture> existingCapture(const QUrl& url, const QUrl& workspaceRoot) = 0;
  virtual QCoro::Task<WebArticleCaptureResult> capture(QUrl url, QUrl workspaceRoot) = 0;
  // Appends a line to the workspace's capture log.
  virtual void log(const QString& line, const QUrl& workspaceRoot) = 0;
};

// Captures an article through a browser window in which the user passes the site's check and
// then chooses Capture. The workspace subsystem implements it.
class WebCaptureBrowser {
 public:
  virtual ~WebCaptureBrowser() = default;

  // Resumes with the capture, or with why there is none (the window was closed, say).
  virtual QCoro::Task<WebArticleCaptureResult> present(QUrl url, QUrl workspaceRoot) = 0;
};
