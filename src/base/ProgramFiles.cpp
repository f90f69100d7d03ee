/*
 * Builds the possible paths of a helper file and returns the first that is a regular file.
 */
#include "base/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace ProgramFiles {
QStringList candidates(const QString& executableFolder, const QString& name) {
  const QDir folder(executableFolder);
  // cleanPath folds the "..": from /opt/bin the second path starts with /opt/lib/tarnwick/.
  return {QDir::cleanPath(folder.filePath(name)),
          QDir::cleanPath(folder.filePath(QLatin1String(installedFolder) + QLatin1Char('/') + name))};
}

QString locate(const QString& executableFolder, const QString& name) {
  for (const QString& candidate : candidates(executableFolder, name)) {
    if (QFileInfo(candidate).isFile()) return candidate;
  }
  return {};
}
}  // namespace ProgramFiles
