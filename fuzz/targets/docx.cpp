// DOCX to Markdown, from a whole file and from its document part alone.
#include "FuzzInput.h"
#include "documents/DocxConverter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = FuzzInput::bytes(data, size);
  (void)DocxConverter::markdownFromDocumentXml(bytes);
  (void)DocxConverter::markdownFromFile(FuzzInput::writeFile(bytes, QStringLiteral(".docx")));
  return 0;
}
