// EPUB books: container, package document, navigation and the chapters of the spine.
#include "FuzzInput.h"
#include "documents/EPUBDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = FuzzInput::writeFile(FuzzInput::bytes(data, size), QStringLiteral(".epub"));
  const Result<DocumentDriverPtr> driver = EPUBDriver::openFile(path, FuzzInput::scratchFolder());
  if (!driver) {
    return 0;
  }
  const DocumentDriver& book = **driver;
  (void)book.title();
  (void)book.outlineSections();
  if (book.pageCount() > 0) {
    (void)book.text(0, book.pageCount() - 1);
  }
  return 0;
}
