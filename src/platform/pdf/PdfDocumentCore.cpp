#include "platform/pdf/PdfDocumentCore.h"

#include "platform/pdf/PdfDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThread>

#include <algorithm>

namespace {
// Known to every document of the process: a page found too heavy by the view's drawing is not
// tried again by the text extraction's documents of the same file, nor the other way round.
std::mutex heavyPagesMutex;
QHash<QString, QSet<int>>& heavyPages() {
  static QHash<QString, QSet<int>> pages;
  return pages;
}
}  // namespace

PdfDocumentCore::~PdfDocumentCore() {
  // Every page handle holds the core, so nothing else uses the documents now. The aside copy
  // first: it shares the root's store.
  if (aside) fz_drop_document(root.get(), &aside->super);
  if (doc) fz_drop_document(root.get(), &doc->super);
}

bool PdfDocumentCore::isHeavy(int index) const {
  std::lock_guard lock(heavyPagesMutex);
  const auto found = heavyPages().constFind(fileKey);
  return found != heavyPages().cend() && found->contains(index);
}

void PdfDocumentCore::markHeavy(int index) const {
  std::lock_guard lock(heavyPagesMutex);
  heavyPages()[fileKey].insert(index);
}

Result<pdf_document*> PdfDocumentCore::asideDocument(fz_context* ctx) {
  if (aside) return aside;
  if (asideFailure) return fail(*asideFailure);
  const QByteArray fileName = QFile::encodeName(path);
  pdf_document* opened = nullptr;
  int pages = 0;
  const auto made = pdfGuard(ctx, [&] {
    opened = pdf_open_document(ctx, fileName.constData());
    if (pdf_needs_password(ctx, opened)) pdf_authenticate_password(ctx, opened, "");
    pages = pdf_count_pages(ctx, opened);
  });
  // The same pages, or the file is no longer the one shown.
  if (!made || std::min(pages, pdf_xref_len(ctx, opened)) < pageCount) {
    if (opened) fz_drop_document(ctx, &opened->super);
    asideFailure = made ? QStringLiteral("the file has changed since it was opened") : made.error().message;
    return fail(*asideFailure);
  }
  aside = opened;
  return aside;
}

Error PdfDocumentCore::heavyPageError(int index, bool drawing) {
  const QString message = drawing ? QStringLiteral("Page %1 is too heavy to draw.").arg(index + 1)
                                  : QStringLiteral("Page %1 is too heavy to read.").arg(index + 1);
  return Error{message, QString::fromLatin1(PdfDocument::errorDomain), PdfDocument::heavyPageCode};
}

Error PdfDocumentCore::slowPageError(int index) {
  return Error{QStringLiteral("Page %1 takes too long to read here.").arg(index + 1),
               QString::fromLatin1(PdfDocument::errorDomain), PdfDocument::slowPageCode};
}

Error PdfDocumentCore::pageBusyError(int index) {
  return Error{QStringLiteral("Page %1 is being recorded on another thread.").arg(index + 1),
               QString::fromLatin1(PdfDocument::errorDomain), PdfDocument::pageBusyCode};
}

bool onWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

QString runWithinBudget(PdfWorkBudget& budget, const PdfRenderCookie* cookie,
                        const std::function<QString(fz_cookie*)>& body) {
  // A cookie of the run's own: once raised, an engine cookie stays raised, and a turn that ran out
  // must not cancel the caller's render, which goes on elsewhere.
  const PdfRenderCookie own;
  const PdfRenderCookie::Link link(cookie, own);
  const PdfWorkBudget::Watch watch(budget, own);
  const PdfWorkBudget::Charge charge(budget);
  return body(PdfCookieAccess::of(own));
}

bool exceededOnlyATurn(const PdfWorkBudget& budget) {
  if (budget.share() != PdfWorkBudget::Share::turn) return false;
  // Elsewhere it has more time, and more memory only if the whole budget gives more.
  return budget.outcome() == PdfWorkBudget::Outcome::outOfTime ||
         PdfWorkBudget::limits(PdfWorkBudget::Share::turn).memoryBytes <
             PdfWorkBudget::limits(PdfWorkBudget::Share::whole).memoryBytes;
}

namespace {
PdfContentRun endedRun(PdfDocumentCore& core, int index, const PdfWorkBudget& budget, const PdfRenderCookie* cookie,
                       QString reason) {
  if (budget.exceeded()) {
    if (exceededOnlyATurn(budget)) return {PdfContentRun::Ended::slow, {}, {}};
    core.markHeavy(index);
    return {PdfContentRun::Ended::heavy, {}, {}};
  }
  // An aborted run of the engine ends as if it were done, with half its work.
  if (cookie && cookie->isCancelled()) return {PdfContentRun::Ended::cancelled, {}, {}};
  if (!reason.isEmpty()) return {PdfContentRun::Ended::failed, std::move(reason), {}};
  return {};
}
}  // namespace

PdfContentRun runPageContent(PdfDocumentCore& core, int index, const PdfRenderCookie* cookie,
                             const PdfContentBody& body, bool mayGoAside, const std::function<void()>& goingAside) {
  if (core.isHeavy(index)) return {PdfContentRun::Ended::heavy, {}, {}};
  if (cookie && cookie->isCancelled()) return {PdfContentRun::Ended::cancelled, {}, {}};
  const bool windowThread = onWindowThread();
  fz_context* ctx = nullptr;
  {
    PdfSession session(core);
    if (!session.ok()) return {PdfContentRun::Ended::failed, {}, session.error()};
    ctx = session.ctx();
    if (!core.slowPages.contains(index)) {
      // A document of its own thread shares its lock with no one: its runs take the whole budget.
      const bool turn = windowThread || core.sharedWithWindow();
      PdfWorkBudget budget(turn ? PdfWorkBudget::Share::turn : PdfWorkBudget::Share::whole);
      QString reason =
          runWithinBudget(budget, cookie, [&](fz_cookie* engine) { return body(ctx, core.doc, false, engine); });
      PdfContentRun run = endedRun(core, index, budget, cookie, std::move(reason));
      if (run.ended != PdfContentRun::Ended::slow) return run;
      core.slowPages.insert(index);
    }
  }
  if (windowThread || !mayGoAside || !core.sharedWithWindow()) return {PdfContentRun::Ended::slow, {}, {}};

  if (goingAside) goingAside();
  std::lock_guard asideLock(core.asideMutex);
  // Found while this thread waited for the aside document.
  if (core.isHeavy(index)) return {PdfContentRun::Ended::heavy, {}, {}};
  const Result<pdf_document*> aside = core.asideDocument(ctx);
  if (!aside) return {PdfContentRun::Ended::failed, aside.error().message, {}};
  PdfWorkBudget budget(PdfWorkBudget::Share::whole);
  QString reason = runWithinBudget(budget, cookie, [&](fz_cookie* engine) { return body(ctx, *aside, true, engine); });
  return endedRun(core, index, budget, cookie, std::move(reason));
}

Result<fz_context*> PdfDocumentCore::threadContext() {
  const auto thread = std::this_thread::get_id();
  if (thread == rootThread) return root.get();
  if (auto found = clones.find(thread); found != clones.end()) return found->second.get();
  auto clone = root.clone();
  if (!clone) return std::unexpected(clone.error());
  fz_context* ctx = clone->get();
  clones.emplace(thread, std::move(*clone));
  return ctx;
}

Error PdfDocumentCore::engineStoppedError(bool pageText) const {
  const QString reason = QStringLiteral("the PDF engine gave back memory that was not its own");
  const QString message = pageText
                              ? QStringLiteral("The page text could not be read: %1.").arg(reason)
                              : QStringLiteral("Reading \"%1\" stopped: %2.").arg(QFileInfo(path).fileName(), reason);
  return Error{message, QString::fromLatin1(PdfDocument::errorDomain), PdfDocument::engineStoppedCode};
}

quint64 PdfDocumentCore::pageRevision(int index) const {
  const auto found = pageRevisions.find(index);
  return found == pageRevisions.end() ? 0 : found->second;
}

PdfPageHandle::~PdfPageHandle() {
  std::lock_guard lock(core->mutex);
  auto context = core->threadContext();
  // Past the point of failing: with no clone to be had, the root serves, as the lock is held.
  fz_context* ctx = context ? *context : core->root.get();
  fz_drop_display_list(ctx, displayList);
  fz_drop_display_list(ctx, overlayList);
  fz_drop_page(ctx, page);
}

PdfAnnotationHandle::~PdfAnnotationHandle() {
  std::lock_guard lock(page->core->mutex);
  auto context = page->core->threadContext();
  fz_context* ctx = context ? *context : page->core->root.get();
  pdf_drop_annot(ctx, annot);
}
