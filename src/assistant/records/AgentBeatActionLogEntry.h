#pragma once

#include "app/state/ReadingLocation.h"
#include "assistant/records/AgentResolvedSourceAnchor.h"
#include "base/StoredEnum.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>

#include <optional>

// One action taken while show mode presents a step. Equal only when every field is, id included.
struct AgentBeatActionLogEntry {
  enum class Kind { beat, highlight, navigation, fallback, noTarget };

  QUuid id = QUuid::createUuid();
  Kind kind = Kind::beat;
  // The step's title, or "Beat " and its 1-based number when it has none.
  QString title;
  QString text;
  // The located source's page, else the step's (1-based).
  std::optional<qint64> page;
  std::optional<AgentResolvedSourceAnchor> source;
  QStringList highlightedQueries;
  // Where the reader was before the action.
  std::optional<ReadingLocation> locationBefore;
  QDateTime createdAt;

  bool operator==(const AgentBeatActionLogEntry&) const = default;
};

template <>
struct StoredEnumCases<AgentBeatActionLogEntry::Kind> {
  static constexpr std::array<std::pair<AgentBeatActionLogEntry::Kind, std::string_view>, 5> cases{{
      {AgentBeatActionLogEntry::Kind::beat, "beat"},
      {AgentBeatActionLogEntry::Kind::highlight, "highlight"},
      {AgentBeatActionLogEntry::Kind::navigation, "navigation"},
      {AgentBeatActionLogEntry::Kind::fallback, "fallback"},
      {AgentBeatActionLogEntry::Kind::noTarget, "noTarget"},
  }};
};
