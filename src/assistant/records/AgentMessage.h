#pragma once

#include "assistant/records/AgentWalkthroughStep.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// One message of the assistant conversation. Identified by its id; its id and role do not change
// after it is made, its other fields may (the reveal grows the text of a reply in place). A
// user's message has only its text.
struct AgentMessage {
  static inline const QString userRole = QStringLiteral("You");
  static inline const QString agentRole = QStringLiteral("Agent");

  QUuid id = QUuid::createUuid();
  QString role;
  // The question, or the reply as Markdown.
  QString text;
  std::optional<QString> callout;
  std::optional<QString> quote;
  // The passage of the document the reply rests on.
  std::optional<QString> sourcePassage;
  QList<AgentWalkthroughStep> walkthroughSteps;
  QStringList suggestions;

  static AgentMessage user(const QString& text) {
    AgentMessage message;
    message.role = userRole;
    message.text = text;
    return message;
  }
  // A reply starts empty and is filled by the reveal.
  static AgentMessage agent(const QString& text = {}) {
    AgentMessage message;
    message.role = agentRole;
    message.text = text;
    return message;
  }
};
