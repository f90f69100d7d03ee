#pragma once

#include "documents/tabs/WebArticleCapture.h"

#include <QUuid>

#include <functional>

class WebArticleCaptureService;

// Opens a capture window for the document controller and resumes with what it produced. The
// window comes from the web engine library, loaded when the first one opens.
class WebCaptureBrowserPresenter final : public WebCaptureBrowser {
 public:
  // The web engine library's entry that opens a window; its completion runs exactly once.
  using OpenWindow = QUuid (*)(const QUrl& url, const QUrl& workspaceRoot, WebArticleCaptureService& service,
                               std::function<void(WebArticleCaptureResult)> completion);
  static constexpr char entryName[] = "captureBrowserWindow";

  // The service extracts and saves the captured page; it must outlive every window.
  explicit WebCaptureBrowserPresenter(WebArticleCaptureService& service) : service_(service) {}

  QCoro::Task<WebArticleCaptureResult> present(QUrl url, QUrl workspaceRoot) override;

 private:
  WebArticleCaptureService& service_;
};
