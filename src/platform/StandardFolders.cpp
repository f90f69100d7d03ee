#include "platform/StandardFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace StandardFolders {

QString home() { return QDir::cleanPath(QDir::homePath()); }

QString applicationData() {
  // QStandardPaths rereads XDG_DATA_HOME on each call, so a changed environment is honoured.
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString root = base.isEmpty() ? home() + QStringLiteral("/.local/share") : base;
  return QDir::cleanPath(root + QStringLiteral("/Tarnwick"));
}

QString applicationCache() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString root = base.isEmpty() ? home() + QStringLiteral("/.cache") : base;
  return QDir::cleanPath(root + QStringLiteral("/Tarnwick"));
}

QString cacheFolder(const QString& name) {
  const QString preferred = QDir::cleanPath(applicationCache() + u'/' + name);
  if (QDir().mkpath(preferred)) return preferred;
  return QDir::cleanPath(QDir::tempPath() + QStringLiteral("/Tarnwick/") + name);
}

QString downloads() {
  const QString found = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  return found.isEmpty() ? home() : QDir::cleanPath(found);
}

QString documents() {
  const QString found = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return found.isEmpty() ? QString() : QDir::cleanPath(found);
}

QUrl fileUrlForTypedPath(const QString& typed) {
  QString path = typed.trimmed();
  if (path.isEmpty()) return {};
  if (path == QLatin1String("~")) {
    path = home();
  } else if (path.startsWith(QLatin1String("~/"))) {
    path = home() + path.mid(1);
  }
  return QUrl::fromLocalFile(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
}

QString standardizedPath(const QUrl& url) {
  if (url.isEmpty()) return {};
  return QDir::cleanPath(url.toLocalFile());
}

}  // namespace StandardFolders
