#pragma once

// Internal to platform/pdf: the state that a PdfDocument and its pages share.

#include "platform/pdf/PdfContext.h"
#include "platform/pdf/PdfGuard.h"
#include "platform/pdf/PdfRenderCookie.h"
#include "platform/pdf/PdfWorkBudget.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The engine's record of one render, which the drawing thread reads.
struct PdfRenderCookie::Engine {
  fz_cookie cookie{};
  std::mutex followersMutex;
  std::vector<const PdfRenderCookie*> followers;
};

struct PdfCookieAccess {
  static fz_cookie* of(const PdfRenderCookie& cookie) { return &cookie.engine().cookie; }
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
  // The file as it was opened (its path, size and time of change): what every document of the
  // same file in the process knows its heavy pages by.
  QString fileKey;
  // Pages whose content took more than a turn under `mutex` (PdfWorkBudget): read on `aside`
  // from then on. Guarded by `mutex`.
  std::unordered_set<int> slowPages;
  // A second engine document of the same file, in the same family of contexts as `root` (so
  // that what is recorded there draws anywhere), for the slow pages: reading one holds
  // `asideMutex`, never `mutex`, which the window's thread takes. Opened on first need.
  std::mutex asideMutex;
  pdf_document* aside = nullptr;       // guarded by asideMutex
  std::optional<QString> asideFailure;  // why it could not be opened; guarded by asideMutex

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

  // Whether the window may wait on `mutex`: a document whose contexts are shared between threads.
  bool sharedWithWindow() const { return root.isShared(); }
  // Pages that were past their whole budget in any document of this file. Any thread.
  bool isHeavy(int index) const;
  void markHeavy(int index) const;
  // With `asideMutex` held: the second document, opened with `ctx` (this thread's) on first need.
  Result<pdf_document*> asideDocument(fz_context* ctx);

  // `drawing`: the page was being drawn, else read.
  static Error heavyPageError(int index, bool drawing);
  static Error slowPageError(int index);
  static Error pageBusyError(int index);
};

// How a run over a page's content ended.
struct PdfContentRun {
  enum class Ended { done, failed, cancelled, heavy, slow };
  Ended ended = Ended::done;
  QString reason;  // the engine's, when failed
  std::optional<Error> error;  // a failure before the engine ran (the session's), which stands as it is
};

// What runs the engine over page `index` of `doc` (the document's own or its aside copy,
// `aside`), reading `cookie` between operations: the engine's reason for failing, or empty.
// Engine errors unwind straight back into it, so it keeps its own fz_try (see pdfGuard).
using PdfContentBody = std::function<QString(fz_context* ctx, pdf_document* doc, bool aside, fz_cookie* cookie)>;

// Runs `body` within budgets (PdfWorkBudget): under the document lock for a turn at most when the
// window shares the document (else whole), and, for a page that needed more, off the window's
// thread on the aside document for the whole budget (unless `mayGoAside` is false: a page that
// needs more then ends as slow). `goingAside`, when given, is told before the run waits for the
// aside document. A page past its whole budget is marked heavy, and every later run of it ends at
// once. The caller's `cookie` cancels the run.
PdfContentRun runPageContent(PdfDocumentCore& core, int index, const PdfRenderCookie* cookie,
                             const PdfContentBody& body, bool mayGoAside = true,
                             const std::function<void()>& goingAside = {});

// Runs `body` (the engine's reason for failing, or empty) charging `budget`, with an engine
// cookie of its own that `cookie` and the budget both cancel.
QString runWithinBudget(PdfWorkBudget& budget, const PdfRenderCookie* cookie,
                        const std::function<QString(fz_cookie*)>& body);
// Whether the calling thread is the window's (the application's main thread).
bool onWindowThread();
// Whether a budget that ran out was a turn that the whole budget gives more of: the work may be
// done elsewhere, rather than being too heavy.
bool exceededOnlyATurn(const PdfWorkBudget& budget);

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
Result<QString> readPageText(PdfDocumentCore& core, int index);

// One loaded page. Dropped under the document lock, from whichever thread lets go last.
struct PdfPageHandle {
  std::shared_ptr<PdfDocumentCore> core;
  fz_page* page = nullptr;
  int index = 0;
  fz_rect bounds{};  // as the engine bounds the page (crop box, rotation applied)

  // The page's drawing, recorded on the first render by one thread while the others that want it
  // wait, or, when it is recorded on the aside document, go and draw something else. Guarded by
  // drawingMutex.
  enum class Recording { none, here, aside };
  std::mutex drawingMutex;
  std::condition_variable drawingChanged;
  Recording recording = Recording::none;
  fz_display_list* displayList = nullptr;
  // A slow page's annotations and form fields, recorded from this document over the content
  // recorded aside; drawn after displayList.
  fz_display_list* overlayList = nullptr;
  quint64 displayListRevision = 0;  // the page revision they were recorded at
  bool recordedAside = false;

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
