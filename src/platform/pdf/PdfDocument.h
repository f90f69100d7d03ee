#pragma once

#include "base/Error.h"
#include "platform/pdf/PdfContext.h"
#include "platform/pdf/PdfOutlineItem.h"
#include "platform/pdf/PdfPage.h"

#include <QList>
#include <QSizeF>
#include <QString>

#include <memory>

struct PdfDocumentCore;

// An open PDF file over the MuPDF engine. A cheap handle: copies refer to the same open
// document. Every member may be called from any thread; calls into one document take turns,
// while rendering runs in parallel. For bulk work across threads (extracting every page's
// text), open the file once per worker instead: separate documents share no locks.
//
// Reading or drawing a page's content is done within budgets (PdfWorkBudget): a turn under the
// lock the window's thread takes too, then, off the window's thread, the whole budget on a second
// engine document of the file, so that no page holds the others or the window. A page past its
// whole budget fails with heavyPageCode from then on; one past a turn, asked on the window's
// thread, with slowPageCode.
class PdfDocument {
 public:
  // The error domain and code of a file the engine could not make sense of, as opposed to one
  // that is missing, unreadable or locked; its message keeps the engine's own words.
  static constexpr const char* errorDomain = "pdf";
  static constexpr int damagedFileCode = 1;
  // The code of every error of a document opened for one thread once its engine gave back
  // memory that was not its own: the document is read no further (see PdfContext::refusedBlocks).
  static constexpr int engineStoppedCode = 2;
  // A page that needed more than its whole budget (PdfWorkBudget) to be read or drawn: too heavy.
  // Every later attempt on it, in any document of the same file, fails at once.
  static constexpr int heavyPageCode = 3;
  // A page that needed more than a turn, asked for on the window's thread: to be read from
  // another thread, where it has the whole budget.
  static constexpr int slowPageCode = 4;
  // A page whose drawing another thread is recording away from the document lock: ask again once
  // that thread has drawn it (or failed).
  static constexpr int pageBusyCode = 5;

  static Result<PdfDocument> open(const QString& path);
  // For bulk work on the calling thread alone (reading every page's text): an engine without
  // locks and with a store sized for text. Any use from another thread fails with an error.
  static Result<PdfDocument> openForThisThread(const QString& path);

  // The same open document (copies of one handle), not merely the same file.
  bool operator==(const PdfDocument& other) const { return core_ == other.core_; }

  // The absolute path it was opened from.
  const QString& filePath() const;
  int pageCount() const;

  Result<PdfPage> page(int index) const;
  // Shortcut for a one-off read of a page.
  Result<QSizeF> pageSize(int index) const;
  // The page's text as PdfPage::text reads it, without loading the page's links and
  // annotations: the way to read many pages.
  Result<QString> pageText(int index) const;

  // The bookmarks, depth-first; empty when there are none or they cannot be read.
  QList<PdfOutlineItem> outline() const;
  // Number of form-field widgets over all pages.
  int formFieldCount() const;

  // Writes the document over its own file: a complete new copy goes to a hidden temporary
  // file in the same folder (".tarnwick-<uuid>.pdf"), which then replaces the file in one
  // rename, keeping its permissions. On failure the original file is untouched and no
  // temporary file is left. Objects nothing refers to any more (a removed note) are left out.
  Result<void> saveInPlace() const;
  // The same, to another file (replaced when it exists). The document stays tied to its
  // own file.
  Result<void> saveTo(const QString& path) const;
  // A new PDF made of copies of the pages at `indexes` (0-based, in the order given; an index
  // outside the document is skipped), written to `path` the way saveTo writes. Resources the
  // pages share are copied once. Gives the number of pages written; with none, no file is
  // written and 0 comes back.
  Result<int> writePageCopies(const QList<int>& indexes, const QString& path) const;

 private:
  friend class PdfAnnotation;
  explicit PdfDocument(std::shared_ptr<PdfDocumentCore> core) : core_(std::move(core)) {}
  static Result<PdfDocument> open(const QString& path, size_t storeBytes, PdfContext::Threads threads);
  Result<void> writeReplacing(const QString& destination) const;

  std::shared_ptr<PdfDocumentCore> core_;
};
