#pragma once

#include "persistence/OpenEvent.h"

#include <optional>

// Where the page texts of one request came from.
enum class PageTextSource { cacheHit, parallelExtract, serialExtract };

// The open-event strategy for a request; a request with no source of its own (it joined
// another's extraction) is "shared".
inline OpenEventStrategy openEventStrategy(std::optional<PageTextSource> source) {
  if (!source) return OpenEventStrategy::shared;
  switch (*source) {
    case PageTextSource::cacheHit: return OpenEventStrategy::cacheHit;
    case PageTextSource::parallelExtract: return OpenEventStrategy::parallelExtract;
    case PageTextSource::serialExtract: return OpenEventStrategy::serialExtract;
  }
  return OpenEventStrategy::shared;
}
