#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "documents/tabs/WebArticleCapture.h"
#include "platform/html/HtmlDocument.h"
#include "platform/net/HttpClient.h"

#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <expected>
#include <optional>

// Captures web articles into a workspace folder: finds an earlier capture of an address, fetches
// a page directly, picks its article, and saves it as `web/<folder>/v<n>.html` with a JSON sidecar
// `v<n>.json`, every step logged to `.tarnwick/logs/web-capture.log`.
//
// It keeps nothing between calls; the HTTP client and the clock it is given are its only
// companions. The extraction rules are static. extractArticle may run on any thread.
class WebArticleCaptureService final : public WebArticleCapturer {
 public:
  static constexpr std::chrono::seconds fetchTimeout{30};
  static constexpr qsizetype maximumBodyBytes = 20 * 1024 * 1024;
  static constexpr int folderNameLength = 72;
  static constexpr const char* userAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X) Tarnwick/0.2";
  static constexpr const char* acceptedTypes = "text/html,application/xhtml+xml";
  static constexpr const char* extractorName = "dom-article-v1";

  // The sidecar of one capture.
  struct Metadata {
    QString sourceURL;
    QString title;
    QDateTime capturedAt;
    qint64 version = 0;
    QString extractor;

    QJsonObject toJson() const;
    // Every key is required.
    static std::optional<Metadata> fromJson(const QJsonObject& object);
  };

  // What the chosen element is, for the capture log.
  struct CandidateDiagnostics {
    QString tag;
    QString id;
    QString classes;
    int textChars = 0;
    int paragraphs = 0;
  };

  // The page furniture removed before an article is looked for.
  static QString articleRemovalSelectors();
  // The elements that usually hold an article, queried in this order.
  static QStringList articleCandidateSelectors();

  static qint64 contentScore(const HtmlElement& element);
  // The listed element with the best score; the body when none is listed.
  static std::expected<HtmlElement, WebArticleCaptureError> readableCandidate(const HtmlDocument& document);
  static CandidateDiagnostics diagnostics(const HtmlElement& element);
  static bool isAcceptable(int textChars, int paragraphs);
  // Links and image sources made absolute against the page address, responsive sources dropped.
  static void absolutizeLinks(HtmlElement element, const QUrl& baseURL);
  static QString articleTitle(const HtmlDocument& document, const QString& fallback);

  // The page's text from its HTTP charset, its own charset declaration, UTF-8 or Latin-1, in that
  // order; nothing for a body over maximumBodyBytes.
  static std::optional<QString> decodeHTML(const QByteArray& body, const HttpResponse& response);
  // Letters and digits of the folded title joined by "-"; the fallback under the same rule when
  // the title has none, and "article" when that has none either.
  static QString captureFolderName(const QString& title, const QString& fallback);
  // The address as logs show it: no user, query or fragment, which may carry credentials.
  static QString loggedAddress(const QUrl& url);

  // Without a clock, the shared one; without a client, one of its own. It must outlive the
  // captures it runs.
  explicit WebArticleCaptureService(HttpClient* http = nullptr, Clock* clock = nullptr);

  std::optional<WebArticleCapture> existingCapture(const QUrl& url, const QUrl& workspaceRoot) override;
  QCoro::Task<WebArticleCaptureResult> capture(QUrl url, QUrl workspaceRoot) override;
  void log(const QString& message, const QUrl& workspaceRoot) override;

  // Picks the article of a page and saves it; the second half of both capture roads.
  WebArticleCaptureResult extractArticle(const QString& html, const QUrl& sourceURL, const QUrl& workspaceRoot);
  // Saves the page and its sidecar under the lowest free number; the page file's URL.
  Result<QUrl> writeCapture(const QString& articleHTML, const QString& title, const QUrl& sourceURL,
                            const QUrl& workspaceRoot);

  // The saved page around an article.
  static QString pageHTML(const QString& articleHTML, const QString& title, const QUrl& sourceURL,
                          const QDateTime& capturedAt);

  // The clock its waits run on; a capture window of the service times its loads on it too.
  Clock& clock() const;

 private:
  HttpClient ownHttp_;
  QPointer<HttpClient> http_;
  Clock* clock_;
};
