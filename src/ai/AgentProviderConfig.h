#pragma once

#include <QString>

// The provider in effect for one request, resolved anew at every request and never stored.
struct AgentProviderConfig {
  QString provider;  // "claude", "gemini", "openai" or "local"
  QString apiKey;    // empty when none is configured; always empty for "local"
  QString model;

  bool operator==(const AgentProviderConfig&) const = default;
};
