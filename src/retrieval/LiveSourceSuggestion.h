#pragma once

#include "base/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

// A document passage suggested during a live session. Identity is the id; equality compares all
// seven fields. Its JSON object is one line of a session's suggestions.jsonl and is embedded
// under "source" in a live annotation draft; "heading" is left out when absent and may be
// missing when read, every other key is required.
struct LiveSourceSuggestion {
  QUuid id;
  qint64 atMs = 0;  // session position of the request
  int pageIndex = 0;  // 0-based
  std::optional<QString> heading;
  QString snippet;
  QString highlightTerm;  // may be empty: the snippet is highlighted then
  double score = 0;

  // Fails for a score that JSON cannot hold (not finite), so such a suggestion is skipped rather
  // than written as a line that cannot be read back.
  Result<QJsonObject> toJson() const;
  static Result<LiveSourceSuggestion> fromJson(const QJsonValue& value);

  bool operator==(const LiveSourceSuggestion&) const = default;
};
