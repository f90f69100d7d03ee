#include "documents/FileSignature.h"

#include <QFile>

#include <array>

namespace {
constexpr qint64 headBytes = 1024;

QByteArray readHead(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(headBytes);
}

// The name of the type a document type is read as, as a sentence says it.
QString expectedKind(const QString& docType) {
  if (docType == QLatin1String("pdf")) return QStringLiteral("a PDF");
  if (docType == QLatin1String("epub")) return QStringLiteral("an EPUB book");
  if (docType == QLatin1String("docx")) return QStringLiteral("a Word document");
  if (docType == QLatin1String("html")) return QStringLiteral("a web page");
  if (docType == QLatin1String("markdown")) return QStringLiteral("a Markdown file");
  if (docType == QLatin1String("csv")) return QStringLiteral("a CSV file");
  return QStringLiteral("a text file");
}
}  // namespace

namespace FileSignature {

std::optional<QString> kindOf(const QByteArray& head) {
  struct Signature {
    qsizetype offset;
    QByteArray bytes;
    const char* kind;
  };
  static const std::array signatures{
      Signature{0, QByteArray("%PDF-"), "a PDF"},
      Signature{0, QByteArray("\x89PNG\r\n\x1a\n", 8), "a PNG image"},
      Signature{0, QByteArray("\xff\xd8\xff", 3), "a JPEG image"},
      Signature{0, QByteArray("GIF87a"), "a GIF image"},
      Signature{0, QByteArray("GIF89a"), "a GIF image"},
      Signature{8, QByteArray("WEBP"), "a WebP image"},
      Signature{0, QByteArray("II*\0", 4), "a TIFF image"},
      Signature{0, QByteArray("MM\0*", 4), "a TIFF image"},
      Signature{0, QByteArray("PK\x03\x04", 4), "a ZIP archive"},
      Signature{0, QByteArray("PK\x05\x06", 4), "an empty ZIP archive"},
      Signature{0, QByteArray("\x1f\x8b", 2), "a gzip archive"},
      Signature{0, QByteArray("7z\xbc\xaf\x27\x1c", 6), "a 7-Zip archive"},
      Signature{0, QByteArray("Rar!\x1a\x07", 6), "a RAR archive"},
      Signature{0,
                QByteArray("\x7f"
                           "ELF",
                           4),
                "a program"},
      Signature{0, QByteArray("SQLite format 3\0", 16), "a database file"},
      Signature{0, QByteArray("ID3"), "an MP3 recording"},
      Signature{0, QByteArray("OggS"), "an Ogg recording"},
      Signature{0, QByteArray("fLaC"), "a FLAC recording"},
      Signature{8, QByteArray("WAVE"), "a WAV recording"},
      Signature{4, QByteArray("ftyp"), "an MP4 video or recording"},
  };
  for (const Signature& signature : signatures) {
    // WebP and WAV sit in a RIFF container; the container's own tag is checked too.
    if ((signature.bytes == "WEBP" || signature.bytes == "WAVE") && !head.startsWith("RIFF")) continue;
    if (head.size() >= signature.offset + signature.bytes.size() &&
        head.mid(signature.offset, signature.bytes.size()) == signature.bytes) {
      return QString::fromLatin1(signature.kind);
    }
  }
  return std::nullopt;
}

bool hasPdfHeader(const QString& path) { return readHead(path).contains("%PDF-"); }

std::optional<QString> mismatch(const QString& path, const QString& docType) {
  const QByteArray head = readHead(path);
  const std::optional<QString> kind = kindOf(head);
  if (!kind) return std::nullopt;
  const QString wanted = expectedKind(docType);
  if (docType == QLatin1String("pdf")) {
    // Readers accept a PDF whose header comes after some bytes of something else.
    if (*kind == QLatin1String("a PDF") || head.contains("%PDF-")) return std::nullopt;
  } else if (docType == QLatin1String("epub") || docType == QLatin1String("docx")) {
    // Both are ZIP archives; what they lack inside is the reader's to say.
    if (kind->endsWith(QLatin1String("ZIP archive"))) return std::nullopt;
  }
  return QStringLiteral("is not ") + wanted + QStringLiteral(" (it looks like ") + *kind + QLatin1Char(')');
}

}  // namespace FileSignature
