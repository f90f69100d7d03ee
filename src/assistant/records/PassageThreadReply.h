#pragma once

#include "assistant/records/AgentResolvedSourceAnchor.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One step of a model's reply in a passage thread. Equal only when every field is, id included.
struct PassageThreadReplyStep {
  QUuid id = QUuid::createUuid();
  // What the step says, trimmed and never empty.
  QString text;
  // The passage the step cites.
  std::optional<AgentResolvedSourceAnchor> citation;
  // Why the cited passage matters; none rather than empty.
  std::optional<QString> relevance;
  // Further passages to mark for the step.
  QStringList annotationQuotes;

  bool operator==(const PassageThreadReplyStep&) const = default;
};

// A model's reply in a passage thread: its steps in reading order. Equal when the steps are.
struct PassageThreadReply {
  QList<PassageThreadReplyStep> steps;

  bool operator==(const PassageThreadReply&) const = default;
};
