#include "documents/PlainTextEditingSession.h"

#include "documents/DocumentTextFile.h"

#include <QFileInfo>
#include <QSaveFile>

PlainTextEditingSession::PlainTextEditingSession(const QUrl& fileURL, DocumentEditingKind kind, const QString& text)
    : fileURL_(fileURL), kind_(kind), text_(text), savedText_(text) {}

Result<std::shared_ptr<PlainTextEditingSession>> PlainTextEditingSession::open(const QUrl& fileURL,
                                                                               DocumentEditingKind kind) {
  Result<QString> text = readDocumentTextFile(fileURL.toLocalFile());
  if (!text) return std::unexpected(text.error());
  return std::shared_ptr<PlainTextEditingSession>(new PlainTextEditingSession(fileURL, kind, *text));
}

Result<void> PlainTextEditingSession::save() {
  const QString path = fileURL_.toLocalFile();
  const QString name = QFileInfo(path).fileName();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return fail(QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
  }
  const QByteArray bytes = text_.toUtf8();
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    file.cancelWriting();
    return fail(QStringLiteral("Could not write %1: %2").arg(name, file.errorString()));
  }
  savedText_ = text_;
  return {};
}
