#include "persistence/CommentStore.h"

#include "persistence/AppDataFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>

CommentStore::CommentStore(FailureReporter report) : report_(std::move(report)) {}

QString CommentStore::commentsDirectory() {
  std::lock_guard guard(lock_);
  // The data folder is looked up once, so a fallback to the temporary folder is said only once.
  if (!directory_) {
    directory_ =
        QDir(AppDataFolder::locate(QStringLiteral("comments"), report_).path).filePath(QStringLiteral("comments"));
  }
  QDir().mkpath(*directory_);
  return *directory_;
}

QString CommentStore::commentsFilePath(const QString& documentId) {
  return QDir(commentsDirectory()).filePath(fileStem(documentId) + QStringLiteral(".json"));
}

QString CommentStore::fileStem(const QString& documentId) {
  // Anchored at both ends: "$" alone would also accept a trailing line feed.
  static const QRegularExpression safe(QRegularExpression::anchoredPattern(
      QStringLiteral("[0-9a-f]{64}|[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
  if (safe.match(documentId).hasMatch()) return documentId;
  return QString::fromLatin1(QCryptographicHash::hash(documentId.toUtf8(), QCryptographicHash::Sha256).toHex());
}
