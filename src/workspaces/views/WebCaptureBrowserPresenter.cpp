/*
 * Bridges a coroutine to a window that reports through a callback: the opener is looked up in the
 * web engine module, called with a completion, and the coroutine sleeps on a future until that
 * completion fulfils it. A failed lookup returns its error without opening a window.
 */
#include "workspaces/views/WebCaptureBrowserPresenter.h"

#include "platform/web/WebEngineModule.h"
#include "workspaces/views/WebCaptureBrowserWindowController.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <memory>

QCoro::Task<WebArticleCaptureResult> WebCaptureBrowserPresenter::present(QUrl url, QUrl workspaceRoot) {
  const Result<void*> entry = WebEngineModule::entry(QString::fromLatin1(entryName));
  if (!entry) co_return std::unexpected(WebArticleCaptureError{entry.error().message});
  // The window's one answer fulfils the promise, which ends the wait below.
  auto promise = std::make_shared<QPromise<WebArticleCaptureResult>>();
  QFuture<WebArticleCaptureResult> answered = promise->future();
  promise->start();
  reinterpret_cast<OpenWindow>(*entry)(url, workspaceRoot, service_, [promise](WebArticleCaptureResult outcome) {
    promise->addResult(std::move(outcome));
    promise->finish();
  });
  co_await answered;
  // A future that ended without a result must not be read, so that case becomes the cancelled
  // answer.
  WebArticleCaptureResult outcome =
      answered.resultCount() > 0
          ? answered.result()
          : std::unexpected(WebArticleCaptureError{WebCaptureBrowserWindowController::cancelledMessage()});
  co_return outcome;
}
