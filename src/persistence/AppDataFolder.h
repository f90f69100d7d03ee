#pragma once

#include "persistence/FailureReporter.h"

#include <QString>

#include <optional>

// The folder "Tarnwick" of the user's data folder ($XDG_DATA_HOME/Tarnwick). When there is no
// usable data folder it lies in the temporary folder instead; `temporary` says so, because
// whatever is kept there may vanish and the user must be told.
struct AppDataFolder {
  QString path;
  bool temporary = false;

  // Locates (and creates) the folder. A fallback to the temporary folder is logged and reported
  // once through `report`, naming what is kept there ("study data", "comments").
  static AppDataFolder locate(const QString& whatIsKept, const FailureReporter& report);
  // The folder "Tarnwick" of the user's data folder, when there is a usable data folder (the data
  // folder itself is made if missing); none otherwise. No fallback, no log, and the "Tarnwick"
  // folder is not made: for what is better not kept at all than kept in the temporary folder.
  static std::optional<QString> ownFolder();
};
