#include "persistence/AppDataFolder.h"

#include "persistence/DatabaseLog.h"

#include <QDir>
#include <QStandardPaths>

std::optional<QString> AppDataFolder::ownFolder() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty() || !QDir().mkpath(base)) return std::nullopt;
  return QDir(base).filePath(QStringLiteral("Tarnwick"));
}

AppDataFolder AppDataFolder::locate(const QString& whatIsKept, const FailureReporter& report) {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  AppDataFolder folder;
  if (const std::optional<QString> own = ownFolder()) {
    folder.path = *own;
  } else {
    // tempPath() is empty when TMPDIR names a missing folder; never fall into the working folder.
    QString temp = QDir::tempPath();
    if (temp.isEmpty()) temp = QStringLiteral("/tmp");
    folder.path = QDir(temp).filePath(QStringLiteral("Tarnwick"));
    folder.temporary = true;
    qCWarning(lcDatabase).noquote() << "[Database] no usable data folder (" << base << "); keeping" << whatIsKept
                                    << "in" << folder.path;
    if (report) {
      report(QStringLiteral("Warning: no data folder, so %1 is kept in the temporary folder and may be lost")
                 .arg(whatIsKept));
    }
  }
  // A folder that cannot be made shows up when the first file in it is opened.
  QDir().mkpath(folder.path);
  return folder;
}
