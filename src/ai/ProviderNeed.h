#pragma once

#include "ai/AgentProviderConfig.h"

#include <QString>

#include <optional>

// The provider a feature sends its requests to, and whether this computer can reach it as things
// stand: a cloud provider needs its API key; the on-device provider has none to set. Made from
// the configuration in effect, so that the feature can say what it needs before anyone waits.
struct ProviderNeed {
  QString provider;  // "gemini", "claude", "openai" or "local"
  bool keySet = false;

  // The cloud provider of the configuration: ready once it has a key; "local" is always ready.
  static ProviderNeed of(const AgentProviderConfig& config);
  // Gemini with the given key, for the features that always write through Gemini.
  static ProviderNeed gemini(const QString& key);

  bool ready() const { return provider == QLatin1String("local") || keySet; }
  // "Gemini", "Claude" or "OpenAI" ("On-device model" for local).
  QString providerTitle() const;
  // "Flashcards need a Gemini API key": `feature` names what asked, `plural` picks the verb.
  QString sentence(const QString& feature, bool plural = false) const;
  // Where the key is set: the Agent tab of Settings at this provider's card.
  QString settingsTarget() const;

  bool operator==(const ProviderNeed&) const = default;
};

// The settings window's tab and card named by a target ("settings:agent:gemini" gives "agent"
// and "gemini"); none for any other text.
struct SettingsCardTarget {
  QString tab;
  QString card;

  static std::optional<SettingsCardTarget> parse(const QString& target);
  QString toString() const;

  bool operator==(const SettingsCardTarget&) const = default;
};
