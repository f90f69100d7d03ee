#pragma once

#include "base/Error.h"

#include <QJsonObject>
#include <QString>

// One recognised (or spoken) token and where it lies in the audio, in seconds.
struct ModelTokenTiming {
  QString token;
  double startTime = 0;
  double endTime = 0;

  QJsonObject toJson() const;
  static Result<ModelTokenTiming> fromJson(const QJsonObject& json);

  bool operator==(const ModelTokenTiming&) const = default;
};
