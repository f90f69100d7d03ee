#pragma once

#include "artifacts/ArtifactExportError.h"
#include "base/Clock.h"

#include <QList>
#include <QString>

#include <expected>
#include <functional>
#include <optional>

class DocumentDriver;
class DocumentStore;
class PdfDocument;
class StatusStore;

// Turns selected pages of the open document into files to take elsewhere: the pages' text as
// one Markdown file (its text also on the clipboard, the file optionally shown in the file
// manager) and a PDF of copies of the pages (the file itself on the clipboard). Both go to
// "Tarnwick Artifacts" in the documents folder and report every outcome on the status channel.
// Page numbers are 1-based. Main thread only.
class ArtifactController {
 public:
  // The viewer's 1-based page, none when nothing is shown.
  using CurrentPageNumber = std::function<std::optional<int>()>;

  explicit ArtifactController(CurrentPageNumber currentPageNumber = {}, Clock& clock = Clock::shared());

  // The command entry points: the argument text as typed after the command word.
  void exportMarkdownArtifact(const QString& arguments, const DocumentStore& documents, StatusStore& status) const;
  void exportPDFSliceArtifact(const QString& arguments, const DocumentStore& documents, StatusStore& status) const;

  struct Exported {
    QString message;
    QString path;
  };
  std::expected<Exported, ArtifactExportError> exportMarkdown(const DocumentDriver& driver, const QString& source,
                                                              const QString& arguments, int pageCount,
                                                              int currentPage) const;
  std::expected<Exported, ArtifactExportError> exportPDFSlice(const DocumentDriver& driver, const PdfDocument& pdf,
                                                              const QString& arguments, int pageCount,
                                                              int currentPage) const;

  // The export folder, created when missing; none when it cannot be had.
  static std::optional<QString> artifactsDirectory();

  struct PageArgument {
    QString pages;
    bool reveal = false;

    bool operator==(const PageArgument&) const = default;
  };
  // Takes the reveal words ("--reveal", "reveal", "--finder", "finder", "--show", "show", any
  // case) out of the argument.
  static PageArgument splitRevealOption(const QString& arguments);
  // The current page for "", "p", "page", "current", "currentpage"; every page for "a", "all";
  // else a comma list of pages and ranges, ascending without repeats. `usage` when none reads.
  static std::expected<QList<int>, ArtifactExportError> resolvePages(const QString& text, int pageCount,
                                                                     int currentPage, ArtifactExportError usage);
  // "p" and runs of consecutive pages in the order given: 1,2,3,7,9,10 → "p1-3,7,9-10".
  static QString pagesLabel(const QList<int>& pages);
  QString markdownDocument(const DocumentDriver& driver, const QString& title, const QString& source,
                           const QList<int>& pages) const;
  // The title as a file-name part: letters, marks, digits, "-" and "_" only, at most 60
  // characters, "document" when nothing is left.
  static QString fileSlug(const QString& title);
  // Local time as "yyyyMMdd-HHmmss".
  QString fileTimestamp() const;

 private:
  int currentPage(int pageCount) const;
  QString fileName(const QString& title, const QList<int>& pages, const QString& extension) const;

  CurrentPageNumber currentPageNumber_;
  Clock& clock_;
};
