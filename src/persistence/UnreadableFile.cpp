#include "persistence/UnreadableFile.h"

#include <QFile>
#include <QFileInfo>

Result<QString> moveUnreadableFileAside(const QString& path, const QDateTime& at) {
  const QString stem = path + QStringLiteral(".unreadable-") + at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString target = stem;
  // Two moves within one second keep both files.
  for (int n = 2; QFileInfo::exists(target); ++n) target = stem + QStringLiteral("-%1").arg(n);
  QFile file(path);
  if (!file.rename(target)) return fail(QStringLiteral("Could not move %1 aside: %2").arg(path, file.errorString()));
  return target;
}
