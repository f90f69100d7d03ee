// PDF open, page text and a small render of the first pages.
#include "FuzzInput.h"
#include "platform/pdf/PdfAnnotation.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/pdf/PdfWorkBudget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
// A page whose streams expand to gigabytes is what the budgets are for; a smaller one than the
// window's keeps such an input within the fuzzer's time and memory limits per input.
[[maybe_unused]] const bool budgeted = [] {
  PdfWorkBudget::setLimits(PdfWorkBudget::Share::whole, {std::chrono::seconds(2), std::size_t(256) << 20});
  return true;
}();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = FuzzInput::writeFile(FuzzInput::bytes(data, size), QStringLiteral(".pdf"));
  const Result<PdfDocument> document = PdfDocument::openForThisThread(path);
  if (!document) {
    return 0;
  }
  (void)document->outline();
  (void)document->formFieldCount();
  const int pages = std::min(document->pageCount(), 3);
  for (int index = 0; index < pages; ++index) {
    const Result<PdfPage> page = document->page(index);
    if (!page) {
      continue;
    }
    (void)page->textWithCharacters();
    (void)page->links();
    (void)page->annotations();
    // Small enough that the engine's work, not the image's size, is what is exercised.
    const QSizeF pageSize = page->size();
    const qreal longest = std::max(pageSize.width(), pageSize.height());
    if (longest > 0) {
      (void)page->render(std::min<qreal>(1.0, 64.0 / longest));
    }
  }
  // An engine whose memory refused a block stops its document rather than corrupt memory; here
  // that is the fault it is, not an error to get past.
  if (pages > 0) {
    const Result<QString> after = document->pageText(0);
    if (!after && after.error().code == PdfDocument::engineStoppedCode) {
      std::fprintf(stderr, "%s\n", qPrintable(after.error().message));
      std::abort();
    }
  }
  return 0;
}
