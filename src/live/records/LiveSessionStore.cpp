#include "live/records/LiveSessionStore.h"

#include "platform/StandardFolders.h"

#include <QSettings>

QUrl LiveSessionStore::defaultSessionsDirectory() {
  return QUrl::fromLocalFile(StandardFolders::applicationData() + QStringLiteral("/LiveSessions"));
}

void LiveSessionStore::rememberSessionsDirectory(const QUrl& folder) {
  QSettings().setValue(QLatin1String(sessionsDirectoryKey), StandardFolders::standardizedPath(folder));
}
