#pragma once

#include "assistant/records/AgentBeatAudioStatus.h"
#include "assistant/records/AgentSourceAnchor.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <QtGlobal>

#include <optional>

// One step of a guided explanation, or one beat of a beat sequence. A step is identified by its
// id, fresh for every step made, and has no equality of its values.
struct AgentWalkthroughStep {
  QUuid id = QUuid::createUuid();
  QString title;
  // What the step says: a beat's narration.
  QString say;
  // A beat's short gloss and its bridge to the next beat; "" for plain steps.
  QString gloss;
  QString bridge;
  // The 1-based page the step is about.
  std::optional<qint64> page;
  // Passages to highlight on that page.
  QStringList show;
  std::optional<AgentSourceAnchor> sourceAnchor;
  AgentBeatAudioStatus audioStatus = AgentBeatAudioStatus::pending;
};
