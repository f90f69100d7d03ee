#pragma once

#include "base/Error.h"
#include "documents/WebTextDriver.h"

#include <functional>

class HtmlElement;

// Web pages: a local .html file, a captured article, or a page downloaded from a live
// address. The page's content is cleaned of scripts, frames and event handlers and shown
// in the reader page; headings make the outline.
class HTMLDriver : public WebTextDriver {
 public:
  // A local .html or .htm file (docType "html"); its own charset declaration is honoured.
  static Result<DocumentDriverPtr> openFile(const QString& path);
  // A captured article: its readable HTML, its saved page file and its title (docType "html").
  static DocumentDriverPtr fromCapture(const QString& readableHTML, const QUrl& fileURL, const QString& title);
  // A page downloaded from a live address (docType "url_html"): the largest article, main
  // or [role=main] element, else the body; the title falls back to the address.
  static DocumentDriverPtr fromWebPage(const QByteArray& html, const QUrl& address);

  using WebTextDriver::WebTextDriver;

  // Driver contents from a page's content element (already cleaned); `bodyMarkup`, when given,
  // makes what the reader page shows of it, once its headings have the ids the outline names.
  static Contents contentsFrom(const HtmlElement& content, const QString& title, const QString& docType,
                               const QUrl& baseURL, std::optional<QUrl> sourceFile,
                               const std::function<QString()>& bodyMarkup = {});
};
