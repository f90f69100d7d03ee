#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What an "agent-error" comment carries: the message that was sent, so that it can be sent
// again, and the failure as the reader sees it.
struct AgentErrorPayload {
  QString retryText;
  QString message;

  bool operator==(const AgentErrorPayload&) const = default;

  // Compact JSON, "retryText" then "message".
  QByteArray toJson() const;
  // Both keys are required, as texts; anything else reads as none.
  static std::optional<AgentErrorPayload> fromJson(const QByteArray& json);
};
