#pragma once

#include <QMap>
#include <QString>

#include <optional>

// What one assistant request comes back with: the reply text, or one tool call (the tool's name
// as text and its arguments as texts).
struct AgentAskResult {
  QString text;
  std::optional<QMap<QString, QString>> toolArguments;
  bool isToolCall = false;

  static AgentAskResult reply(const QString& text) { return {text, std::nullopt, false}; }
  static AgentAskResult toolCall(const QString& name, const QMap<QString, QString>& arguments) {
    return {name, arguments, true};
  }

  bool operator==(const AgentAskResult&) const = default;
};
