#include "settings_ui/views/SettingsAudioTab.h"

#include "app/AppState.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsKokoroCard.h"
#include "settings_ui/views/SettingsProviderCards.h"
#include "settings_ui/views/SettingsSection.h"

#include <QVBoxLayout>

SettingsAudioTab::SettingsAudioTab(AppState& state, SettingsKokoroTest& kokoroTest, QWidget* parent)
    : QWidget(parent), state_(&state), kokoroTest_(kokoroTest) {
  setObjectName(QStringLiteral("tabBody"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  connect(state.settings.get(), &SettingsStore::changed, this, &SettingsAudioTab::follow);
  follow();
}

void SettingsAudioTab::follow() {
  if (!state_) return;
  SettingsStore& settings = *state_->settings;
  const QString kind = settings.resolvedTTSProvider() == QLatin1String("elevenlabs") ? QStringLiteral("elevenlabs")
                                                                                     : QStringLiteral("kokoro");
  if (card_ && kind == cardFor_) return;
  if (card_) {
    // It may be what is being clicked: it goes once the event loop runs.
    card_->hide();
    card_->deleteLater();
  }
  cardFor_ = kind;
  card_ = kind == QLatin1String("elevenlabs")
              ? settingsSection(QStringLiteral("ElevenLabs"), new SettingsElevenLabsCard(settings))
              : settingsSection(QStringLiteral("Kokoro"), new SettingsKokoroCard(settings, kokoroTest_));
  static_cast<QVBoxLayout*>(layout())->addWidget(card_);
}
