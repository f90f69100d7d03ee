#include "ai/AgentClient.h"

#include "persistence/SettingsStore.h"

#include <QProcessEnvironment>

#include <optional>

const QString AgentClient::onDeviceModel = QStringLiteral("apple-foundation-model");

namespace {

struct SettingLookup {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  QMap<QString, QString> file = AgentClient::readSettingsFile();

  std::optional<QString> operator()(const QString& key) const {
    if (environment.contains(key)) return environment.value(key);
    if (auto found = file.constFind(key); found != file.constEnd()) return *found;
    return std::nullopt;
  }
  // Keys and model names never hold white space; a line break in one would end up in a header.
  QString key(const QString& name) const { return (*this)(name).value_or(QString()).trimmed(); }
  QString model(const QString& name, const QString& fallback) const {
    const QString value = (*this)(name).value_or(QString()).trimmed();
    return value.isEmpty() ? fallback : value;
  }
};

}  // namespace

QMap<QString, QString> AgentClient::readSettingsFile() { return SettingsStore::readSettingsValues(); }

AgentProviderConfig AgentClient::providerConfig() {
  const SettingLookup lookup;
  // "Claude" or "claude " typed by hand must not quietly send the document to another provider.
  const QString provider =
      lookup(QStringLiteral("MODEL_PROVIDER")).value_or(QStringLiteral("gemini")).trimmed().toLower();
  if (provider == QLatin1String("claude")) {
    return {QStringLiteral("claude"), lookup.key(QStringLiteral("CLAUDE_API_KEY")),
            lookup.model(QStringLiteral("CLAUDE_MODEL"), SettingsStore::defaultClaudeModel)};
  }
  if (provider == QLatin1String("local")) return {QStringLiteral("local"), QString(), onDeviceModel};
  if (provider == QLatin1String("openai")) {
    return {QStringLiteral("openai"), lookup.key(QStringLiteral("OPENAI_API_KEY")),
            lookup.model(QStringLiteral("OPENAI_MODEL"), SettingsStore::defaultOpenAIModel)};
  }
  return {QStringLiteral("gemini"), lookup.key(QStringLiteral("GEMINI_API_KEY")),
          lookup.model(QStringLiteral("GEMINI_MODEL"), SettingsStore::defaultGeminiModel)};
}

AgentProviderConfig AgentClient::providerConfig(const QString& model) {
  const SettingLookup lookup;
  if (model.startsWith(QLatin1String("claude"))) {
    return {QStringLiteral("claude"), lookup.key(QStringLiteral("CLAUDE_API_KEY")), model};
  }
  if (model.startsWith(QLatin1String("gemini"))) {
    return {QStringLiteral("gemini"), lookup.key(QStringLiteral("GEMINI_API_KEY")), model};
  }
  if (model.startsWith(QLatin1String("gpt-")) || model.startsWith(QLatin1Char('o'))) {
    return {QStringLiteral("openai"), lookup.key(QStringLiteral("OPENAI_API_KEY")), model};
  }
  return {QStringLiteral("local"), QString(), model};
}
