#pragma once

#include "base/Error.h"
#include "documents/WebTextDriver.h"

// Markdown and converted Word documents, shown as a web page and paged in chunks of plain
// text; Markdown headings make the outline.
class MarkdownDriver : public WebTextDriver {
 public:
  struct Source {
    QString text;
    QString title;
    QString docType;
    QUrl baseURL;  // relative links and images
    std::optional<QUrl> sourceFile;
  };

  explicit MarkdownDriver(const Source& source);

  // A .md/.markdown file (docType "markdown"); the title is the file name without its extension.
  static Result<DocumentDriverPtr> openFile(const QString& path);
  // A .docx file converted to Markdown in memory (docType "docx"); its pictures are written
  // into a folder of its own under `cacheRoot` (the application's cache when empty), which the
  // page's relative addresses lead to.
  static Result<DocumentDriverPtr> openDocx(const QString& path, const QString& cacheRoot = {});

  // "$$…$$" and "$…$" outside code become math elements carrying their TeX in Base64.
  // "\$" is not a delimiter; an opening "$" needs text right after it and a closing one
  // text right before it and no digit after it, so prices stay prices.
  static QString renderMath(const QString& markdown);
  // Inline-math spans already in the text, also written with "‹" "›" for "<" ">", rewritten
  // into one canonical form whose text is the decoded TeX.
  static QString normalizeInlineMathSpans(const QString& markdown);
  // Pipe tables outside fenced code become HTML tables; cell text is escaped, inline math
  // elements are kept.
  static QString renderTables(const QString& markdown);
  // The sanitised body markup of a Markdown text (math, tables, then the tree's HTML).
  static QString renderBody(const QString& markdown);

 private:
  static Contents build(const Source& source);
};
