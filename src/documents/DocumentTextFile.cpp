#include "documents/DocumentTextFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

Result<QString> readDocumentTextFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return fail(QStringLiteral("Could not read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    return fail(QStringLiteral("Could not read %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
  }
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
