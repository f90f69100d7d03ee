#pragma once

#include "documents/tabs/WebArticleCapture.h"

class WebArticleCaptureService;

// Opens a capture window for the document controller and resumes with what it produced.
class WebCaptureBrowserPresenter final : public WebCaptureBrowser {
 public:
  // The service extracts and saves the captured page; it must outlive every window.
  explicit WebCaptureBrowserPresenter(WebArticleCaptureService& service) : service_(service) {}

  QCoro::Task<WebArticleCaptureResult> present(QUrl url, QUrl workspaceRoot) override;

 private:
  WebArticleCaptureService& service_;
};
