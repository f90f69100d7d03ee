#include "documents/DocumentTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

Result<QByteArray> readFileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return fail(QStringLiteral("Could not read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return fail(QStringLiteral("Could not read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
  }
  return bytes;
}

// Whether the bytes are UTF-8 throughout, checked a slice at a time so that no copy of the whole
// text is made. Slices end where a character starts, so each is checked on its own and a
// sequence cut short at the very end still counts as an error.
bool isUtf8Throughout(const QByteArray& bytes) {
  constexpr qsizetype slice = 1 << 20;
  qsizetype at = 0;
  while (at < bytes.size()) {
    qsizetype end = std::min(at + slice, bytes.size());
    for (int back = 0; back < 3 && end < bytes.size() && end > at + 1 && (uchar(bytes[end]) & 0xC0) == 0x80; ++back) {
      --end;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(QByteArrayView(bytes).sliced(at, end - at));
    if (utf8.hasError()) return false;
    at = end;
  }
  return true;
}

}  // namespace

Result<QString> readDocumentTextFile(const QString& path) {
  const Result<QByteArray> read = readFileBytes(path);
  if (!read) return std::unexpected(read.error());
  const QByteArray& bytes = *read;
  // A byte-order mark names the encoding (UTF-8, UTF-16 or UTF-32, either byte order); the
  // decoder drops the mark itself.
  if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
    QStringDecoder decoder(*marked);
    return QString(decoder.decode(bytes));
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  return text;
}

Result<QByteArray> readDocumentTextUtf8(const QString& path) {
  Result<QByteArray> read = readFileBytes(path);
  if (!read) return read;
  QByteArray& bytes = *read;
  if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
    if (*marked == QStringConverter::Utf8) return bytes.remove(0, 3);
    QStringDecoder decoder(*marked);
    return QString(decoder.decode(bytes)).toUtf8();
  }
  if (isUtf8Throughout(bytes)) return read;
  return QString::fromLatin1(bytes).toUtf8();
}
