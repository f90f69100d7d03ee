#pragma once

// Internal to platform/pdf: the state that a PdfDocument and its pages share.

#include "platform/pdf/PdfContext.h"
#include "platform/pdf/PdfGuard.h"
#include "platform/pdf/PdfRenderCookie.h"

#include <QString>

#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

// The engine's record of one render, which the drawing thread reads.
struct PdfRenderCookie::Engine {
  fz_cookie cookie{};
};

// One open engine document. The engine allows one thread at a time in a document, so every
// use holds `mutex`; each thread works through its own context. Rendering a recorded
// display list needs no document at all and runs outside the lock.
struct PdfDocumentCore {
  QString path;  // absolute
  std::mutex mutex;
  PdfContext root;
  std::thread::id rootThread;
  std::unordered_map<std::thread::id, PdfContext> clones;
  pdf_document* doc = nullptr;
  int pageCount = 0;
  // The page tree claims more pages than the file has objects: a forged count.
  bool forgedPageCount = false;
  // Bumped whenever a page's annotations change, so every handle of the page records its
  // drawing again (handles of one page share the engine's page, but each keeps its own list).
  std::unordered_map<int, quint64> pageRevisions;

  explicit PdfDocumentCore(PdfContext rootContext)
      : root(std::move(rootContext)), rootThread(std::this_thread::get_id()) {}
  ~PdfDocumentCore();
  PdfDocumentCore(const PdfDocumentCore&) = delete;
  PdfDocumentCore& operator=(const PdfDocumentCore&) = delete;

  fz_document* document() const { return &doc->super; }

  // With `mutex` held: the calling thread's context, cloned from the root on first use.
  Result<fz_context*> threadContext();

  // Whether the engine's memory refused a block: from then on nothing more is read.
  bool engineStopped() const { return root.refusedBlocks() != 0; }
  // The error of an operation on a stopped engine; `pageText`: the operation was reading a
  // page's text.
  Error engineStoppedError(bool pageText) const;

  // With `mutex` held.
  quint64 pageRevision(int index) const;
  void pageChanged(int index) { ++pageRevisions[index]; }
};

// Holds the document lock and the calling thread's context for the length of one operation.
class PdfSession {
 public:
  explicit PdfSession(PdfDocumentCore& core) : core_(core), lock_(core.mutex) {
    if (core.engineStopped()) {
      error_ = core.engineStoppedError(false);
      return;
    }
    auto context = core.threadContext();
    if (context) {
      ctx_ = *context;
    } else {
      error_ = context.error();
    }
  }

  bool ok() const { return ctx_ != nullptr; }
  const Error& error() const { return error_; }
  fz_context* ctx() const { return ctx_; }
  pdf_document* doc() const { return core_.doc; }
  fz_document* document() const { return core_.document(); }
  // The engine stopped during this session (see PdfDocumentCore::engineStopped): whatever it
  // produced is not to be used.
  bool engineStopped() const { return core_.engineStopped(); }
  Error stoppedError(bool pageText) const { return core_.engineStoppedError(pageText); }

 private:
  PdfDocumentCore& core_;
  std::unique_lock<std::mutex> lock_;
  fz_context* ctx_ = nullptr;
  Error error_;
};

// The text of page `index` (in range), as PdfPage::text reads it, without loading the page.
Result<QString> readPageText(PdfSession& session, int index);

// One loaded page. Dropped under the document lock, from whichever thread lets go last.
struct PdfPageHandle {
  std::shared_ptr<PdfDocumentCore> core;
  fz_page* page = nullptr;
  int index = 0;
  fz_rect bounds{};  // as the engine bounds the page (crop box, rotation applied)
  fz_display_list* displayList = nullptr;  // recorded on the first render; guarded by core->mutex
  quint64 displayListRevision = 0;         // the page revision it was recorded at

  PdfPageHandle(std::shared_ptr<PdfDocumentCore> core, fz_page* page, int index, fz_rect bounds)
      : core(std::move(core)), page(page), index(index), bounds(bounds) {}
  ~PdfPageHandle();
  PdfPageHandle(const PdfPageHandle&) = delete;
  PdfPageHandle& operator=(const PdfPageHandle&) = delete;

  pdf_page* pdfPage() const { return reinterpret_cast<pdf_page*>(page); }
};

// One annotation, kept alive by the engine's reference count; its page handle keeps the
// document open. Dropped under the document lock.
struct PdfAnnotationHandle {
  std::shared_ptr<PdfPageHandle> page;
  pdf_annot* annot = nullptr;

  PdfAnnotationHandle(std::shared_ptr<PdfPageHandle> page, pdf_annot* annot) : page(std::move(page)), annot(annot) {}
  ~PdfAnnotationHandle();
  PdfAnnotationHandle(const PdfAnnotationHandle&) = delete;
  PdfAnnotationHandle& operator=(const PdfAnnotationHandle&) = delete;
};
