#include "platform/StandardFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <linux/magic.h>
#include <sys/vfs.h>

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

bool isKernelFolder(const QString& path) {
  const QString clean = QDir::cleanPath(QDir::current().absoluteFilePath(path));
  for (const char* root : {"/proc", "/sys", "/dev"}) {
    const QLatin1String prefix(root);
    if (clean == prefix || clean.startsWith(prefix + QLatin1Char('/'))) return true;
  }
  QString existing = clean;
  while (!QFileInfo::exists(existing) && existing != QLatin1String("/")) existing = QFileInfo(existing).path();
  struct statfs system {};
  if (::statfs(QFile::encodeName(existing).constData(), &system) != 0) return false;
  switch (system.f_type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC: return true;
    default: return false;
  }
}

}  // namespace StandardFolders
