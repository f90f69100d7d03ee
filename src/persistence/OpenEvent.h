#pragma once

#include <QString>

// How the page texts of an opened document were obtained.
enum class OpenEventStrategy { cacheHit, parallelExtract, serialExtract, shared };

// "cache_hit", "parallel_extract", "serial_extract" or "shared" (no source recorded).
inline QString openEventStrategyText(OpenEventStrategy strategy) {
  switch (strategy) {
    case OpenEventStrategy::cacheHit: return QStringLiteral("cache_hit");
    case OpenEventStrategy::parallelExtract: return QStringLiteral("parallel_extract");
    case OpenEventStrategy::serialExtract: return QStringLiteral("serial_extract");
    case OpenEventStrategy::shared: return QStringLiteral("shared");
  }
  return QStringLiteral("shared");
}

// One row of open_event: how long an opened document took to become searchable.
struct OpenEvent {
  QString docId;
  QString sourceType;  // the kind of source, as the document store names it
  int pageCount = 0;
  OpenEventStrategy strategy = OpenEventStrategy::shared;
  int extractMs = 0;
  int indexMs = 0;
  int totalMs = 0;

  bool operator==(const OpenEvent&) const = default;
};
