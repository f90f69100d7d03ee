#pragma once

#include "persistence/FailureReporter.h"

#include <QString>

// The folder "Tarnwick" of the user's data folder ($XDG_DATA_HOME/Tarnwick). When there is no
// usable data folder it lies in the temporary folder instead; `temporary` says so, because
// whatever is kept there may vanish and the user must be told.
struct AppDataFolder {
  QString path;
  bool temporary = false;

  // Locates (and creates) the folder. A fallback to the temporary folder is logged and reported
  // once through `report`, naming what is kept there ("study data", "comments").
  static AppDataFolder locate(const QString& whatIsKept, const FailureReporter& report);
};
