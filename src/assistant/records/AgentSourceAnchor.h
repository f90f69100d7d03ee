#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// A source reference exactly as the model states it, before it is looked for in the document:
// the page and offsets are the model's word and may be wrong. Pages are 1-based.
struct AgentSourceAnchor {
  std::optional<qint64> page;
  std::optional<qint64> startOffset;
  std::optional<qint64> endOffset;
  QString quote;
};
