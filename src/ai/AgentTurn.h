#pragma once

#include <QString>

// One turn of conversation handed to the client; a role other than "assistant" (any case) is
// the user's.
struct AgentTurn {
  QString role;
  QString content;
  bool operator==(const AgentTurn&) const = default;
};
