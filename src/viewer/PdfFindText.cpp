#include "viewer/PdfFindText.h"

#include <algorithm>

PdfFindText::PdfFindText(PdfDocument document, QStringList texts)
    : document_(std::move(document)),
      texts_(std::move(texts)),
      pages_(std::make_unique<Page[]>(size_t(texts_.size()))) {}

const FoldedString& PdfFindText::folded(int page) const {
  Page& entry = pages_[size_t(page)];
  std::call_once(entry.once, [&] { entry.folded = FoldedString::fold(texts_[page]); });
  return *entry.folded;
}

QList<PdfTextSpan> PdfFindText::find(const QString& term, int from, int to, const std::atomic<bool>* cancelled) const {
  QList<PdfTextSpan> found;
  const FoldedString needle = FoldedString::fold(term);
  if (needle.text().isEmpty()) return found;
  for (int page = std::max(from, 0); page < std::min(to, pageCount()); ++page) {
    if (cancelled && cancelled->load(std::memory_order_relaxed)) break;
    for (const FoldedString::Range& range : folded(page).find(needle)) found.append({page, range.start, range.end});
  }
  return found;
}
