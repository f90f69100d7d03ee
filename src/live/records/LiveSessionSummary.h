#pragma once

#include "live/records/LiveSessionIntent.h"
#include "live/records/LiveSessionManifest.h"

#include <QUrl>

#include <optional>

// One row of a list of saved sessions. Its identity is the manifest's id.
struct LiveSessionSummary {
  QUrl folder;
  LiveSessionManifest manifest;
  std::optional<LiveSessionIntent> intent;  // absent when intent.json is missing or unreadable

  const QString& id() const { return manifest.id; }

  bool operator==(const LiveSessionSummary&) const = default;
};
