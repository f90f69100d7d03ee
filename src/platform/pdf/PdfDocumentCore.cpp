#include "platform/pdf/PdfDocumentCore.h"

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
