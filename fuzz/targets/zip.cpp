// The zip layer under EPUB and DOCX: member names, reads and extraction.
#include "FuzzInput.h"
#include "documents/ZipArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = FuzzInput::writeFile(FuzzInput::bytes(data, size), QStringLiteral(".zip"));
  const Result<ZipArchive> archive = ZipArchive::open(path);
  if (!archive) {
    return 0;
  }
  const QString folder = FuzzInput::scratchFolder();
  for (const QString& name : archive->memberNames()) {
    (void)archive->read(name);
    (void)archive->extract(name, folder);
  }
  return 0;
}
