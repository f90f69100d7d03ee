#include "model_service/PrivateWorkFolders.h"

#include "model_service/ModelServiceFrame.h"
#include "model_service/ModelServicePaths.h"

#include <QFile>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>

namespace PrivateWorkFolders {

Result<QString> create(const QString& prefix) {
  if (prefix.contains(QLatin1Char('/')) || prefix.contains(QChar(0)) || prefix == QLatin1String(".") ||
      prefix == QLatin1String("..")) {
    return fail(QStringLiteral("A work folder's name may not contain a path: %1").arg(prefix));
  }
  const auto root = ModelServicePaths::outputFolder();
  if (!root) return fail(root.error().message);
  const QString path = *root + QLatin1Char('/') + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  // mkdir itself, not a helper: the mode is set as the folder comes into being, and an existing
  // folder of that name (which a fresh UUID makes all but impossible) is never taken over.
  if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0) {
    return fail(QStringLiteral("Could not create the work folder %1: %2").arg(path, errnoText(errno)));
  }
  return path;
}

}  // namespace PrivateWorkFolders
