#include "platform/pdf/PdfDocumentCore.h"

#include "platform/pdf/PdfDocument.h"

#include <QFileInfo>

PdfDocumentCore::~PdfDocumentCore() {
  // Every page handle holds the core, so nothing else uses the document now.
  if (doc) fz_drop_document(root.get(), &doc->super);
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
  fz_drop_page(ctx, page);
}

PdfAnnotationHandle::~PdfAnnotationHandle() {
  std::lock_guard lock(page->core->mutex);
  auto context = page->core->threadContext();
  fz_context* ctx = context ? *context : page->core->root.get();
  pdf_drop_annot(ctx, annot);
}
