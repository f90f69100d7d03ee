// DOCX to Markdown: the input as a whole file, as its main document part alone, and as every part
// of a package at once (main document, styles, settings, notes, comments and relationships), so
// that the readers of each part see text the fuzzer can change byte by byte.
#include "FuzzInput.h"
#include "documents/DocxConverter.h"

#include <QFile>

#include <zip.h>

namespace {

bool writePackage(const QString& path, const QByteArray& part) {
  static const char* const members[] = {
      "word/document.xml",
      "word/styles.xml",
      "word/settings.xml",
      "word/footnotes.xml",
      "word/endnotes.xml",
      "word/comments.xml",
      "word/_rels/document.xml.rels",
      "word/_rels/footnotes.xml.rels",
      "_rels/.rels",
  };
  int error = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) return false;
  for (const char* name : members) {
    // Not freed by libzip: the buffer outlives the archive until it is closed.
    zip_source_t* source = zip_source_buffer(archive, part.constData(), static_cast<zip_uint64_t>(part.size()), 0);
    if (!source || zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8) < 0) {
      if (source) zip_source_free(source);
      zip_discard(archive);
      return false;
    }
  }
  return zip_close(archive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = FuzzInput::bytes(data, size);
  (void)DocxConverter::markdownFromDocumentXml(bytes);
  // Emptied on each call: taken once, the package and the pictures share it.
  const QString scratch = FuzzInput::scratchFolder();
  const QString pictures = scratch + QStringLiteral("/pictures");
  (void)DocxConverter::markdownFromFile(FuzzInput::writeFile(bytes, QStringLiteral(".docx")), pictures);
  const QString package = scratch + QStringLiteral("/package.docx");
  if (writePackage(package, bytes)) (void)DocxConverter::markdownFromFile(package, pictures);
  return 0;
}
