#pragma once

#include "base/OrderedJsonWriter.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One open tab as the workspace saves it. JSON keys are the field names; quizSessionId is
// written only when set.
struct PersistedWorkspaceTab {
  QString source;
  bool active = false;
  // 1-based viewer page.
  qint64 page = 1;
  double zoom = 1;
  double scrollRatio = 0;
  std::optional<QString> quizSessionId;

  bool operator==(const PersistedWorkspaceTab&) const = default;

  // Members in field order.
  OrderedJsonValue toJson() const;
  // Needs the five other keys with values of their JSON types (page a whole number); a missing
  // or null quizSessionId reads as none; unknown keys are ignored.
  static std::optional<PersistedWorkspaceTab> fromJson(const QJsonObject& json);
};
