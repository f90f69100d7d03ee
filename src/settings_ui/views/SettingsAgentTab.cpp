#include "settings_ui/views/SettingsAgentTab.h"

#include "ai/LocalServerModel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsOnDeviceModelCard.h"
#include "settings_ui/views/SettingsProviderCards.h"
#include "settings_ui/views/SettingsSection.h"

#include <QVBoxLayout>

namespace {
using AgentCardProvider = SettingsCloudProviderCard::Provider;

// Which card a stored provider shows: exactly "claude", "openai" or "local", else Gemini.
QString agentCardKind(const QString& stored) {
  if (stored == QLatin1String("claude") || stored == QLatin1String("openai") || stored == QLatin1String("local"))
    return stored;
  return QStringLiteral("gemini");
}
}  // namespace

SettingsAgentTab::SettingsAgentTab(SettingsStore& settings, QWidget* parent)
    : SettingsAgentTab(settings, LocalServerModel::system(), parent) {}

SettingsAgentTab::SettingsAgentTab(SettingsStore& settings, LocalServerModel& localModel, QWidget* parent)
    : QWidget(parent), settings_(settings), localModel_(localModel) {
  setObjectName(QStringLiteral("tabBody"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  // The on-device choice shows a computer.
  picker_ = new TarnwickSettingsChoicePicker(
      bindSetting<QString>(settings_, &SettingsStore::modelProvider, &SettingsStore::setModelProvider),
      {{"gemini", "Gemini", std::nullopt, "sparkles"},
       {"claude", "Claude", std::nullopt, "text.bubble"},
       {"openai", "OpenAI", std::nullopt, "circle.hexagongrid"},
       {"local", "On device", std::nullopt, "cpu"}},
      TarnwickSettingsChoicePicker::Presentation::compact);
  column->addWidget(settingsSection(QStringLiteral("Model Provider"), picker_));
  connect(&settings_, &SettingsStore::changed, this, &SettingsAgentTab::follow);
  follow();
}

void SettingsAgentTab::follow() {
  const QString kind = agentCardKind(settings_.modelProvider());
  if (card_ && kind == cardFor_) return;
  if (card_) {
    // It may be what is being clicked: it goes once the event loop runs.
    card_->hide();
    card_->deleteLater();
  }
  cardFor_ = kind;
  if (kind == QLatin1String("local")) {
    card_ = settingsSection(settingsOnDeviceModelTitle, new SettingsOnDeviceModelCard(settings_, localModel_));
  } else {
    const AgentCardProvider provider = kind == QLatin1String("claude")   ? AgentCardProvider::claude
                                       : kind == QLatin1String("openai") ? AgentCardProvider::openai
                                                                         : AgentCardProvider::gemini;
    card_ = settingsSection(SettingsCloudProviderCard::sectionTitle(provider),
                            new SettingsCloudProviderCard(settings_, provider));
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(card_);
}
