#pragma once

#include <QString>
#include <QUrl>

// The folder of recorded live sessions: where it is by default and where the user chose to keep
// it. The chosen root is kept in the application's QSettings so the session writer finds it
// without the settings store.
class LiveSessionStore {
 public:
  // The QSettings key that holds the chosen root folder's path.
  static constexpr const char* sessionsDirectoryKey = "liveSessionsDirectory";

  // $XDG_DATA_HOME/Tarnwick/LiveSessions as a file URL. Creates nothing.
  static QUrl defaultSessionsDirectory();
  // Stores the standardized path of `folder` under sessionsDirectoryKey.
  static void rememberSessionsDirectory(const QUrl& folder);
};
