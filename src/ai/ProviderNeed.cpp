/*
 * Turns a provider setting into what the interface says about it: whether a key is there, a
 * sentence naming what is needed, and a "settings:tab:card" target for the place to set it. One
 * type both writes and parses that target, so the two directions must change together.
 */
#include "ai/ProviderNeed.h"

#include <QStringList>

ProviderNeed ProviderNeed::of(const AgentProviderConfig& config) {
  // A key of spaces only counts as unset. For "local" the flag may stay false, since ready() does
  // not depend on it there.
  return {config.provider, !config.apiKey.trimmed().isEmpty()};
}

ProviderNeed ProviderNeed::gemini(const QString& key) { return {QStringLiteral("gemini"), !key.trimmed().isEmpty()}; }

QString ProviderNeed::providerTitle() const {
  if (provider == QLatin1String("claude")) return QStringLiteral("Claude");
  if (provider == QLatin1String("openai")) return QStringLiteral("OpenAI");
  if (provider == QLatin1String("local")) return QStringLiteral("On-device model");
  // Any other provider text ends up as Gemini, which also fits the "a " that sentence() picks for
  // it.
  return QStringLiteral("Gemini");
}

QString ProviderNeed::sentence(const QString& feature, bool plural) const {
  const QString verb = plural ? QStringLiteral(" need ") : QStringLiteral(" needs ");
  if (provider == QLatin1String("local")) return feature + verb + QStringLiteral("the on-device model");
  // "an OpenAI", "a Gemini", "a Claude"
  const QString article = provider == QLatin1String("openai") ? QStringLiteral("an ") : QStringLiteral("a ");
  return feature + verb + article + providerTitle() + QStringLiteral(" API key");
}

QString ProviderNeed::settingsTarget() const {
  return SettingsCardTarget{QStringLiteral("agent"), provider}.toString();
}

std::optional<SettingsCardTarget> SettingsCardTarget::parse(const QString& target) {
  const QStringList parts = target.split(QLatin1Char(':'));
  // "settings:agent" splits into 2 parts and a card makes 3; "settings::gemini" fails on its empty
  // tab.
  if (parts.size() < 2 || parts.size() > 3 || parts[0] != QLatin1String("settings") || parts[1].isEmpty()) {
    return std::nullopt;
  }
  return SettingsCardTarget{parts[1], parts.size() == 3 ? parts[2] : QString()};
}

QString SettingsCardTarget::toString() const {
  QString text = QStringLiteral("settings:") + tab;
  // An empty card drops its colon too, so "settings:agent:" parses and is written back as
  // "settings:agent".
  if (!card.isEmpty()) text += QLatin1Char(':') + card;
  return text;
}
