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
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = QString::fromLatin1(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}
