#include "settings_ui/views/SettingsAudioTab.h"

#include "app/AppState.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsKokoroCard.h"
#include "settings_ui/views/SettingsProviderCards.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/SettingsSupertonicCard.h"
#include "settings_ui/views/SettingsView.h"

#include <QVBoxLayout>

QString SettingsAudioTab::providerNote(const QString& resolvedProvider) {
  if (resolvedProvider == QLatin1String("elevenlabs")) {
    return QStringLiteral("Cloud narration using your ElevenLabs API key, voice, and model.");
  }
  if (resolvedProvider == QLatin1String("supertonic")) {
    return QStringLiteral(
        "Fast, private narration on this computer: Tarnwick's local model service speaks the Supertonic-3 voice "
        "styles with its own local voices.");
  }
  // No neural voice runs here; the card below names the local voice that speaks.
  return QStringLiteral(
      "Private narration on this computer: Tarnwick's local model service speaks the Kokoro voices with its own "
      "local voices.");
}

SettingsAudioTab::SettingsAudioTab(AppState& state, SettingsKokoroTest& kokoroTest, QWidget* parent)
    : QWidget(parent), state_(&state), kokoroTest_(kokoroTest) {
  setObjectName(QStringLiteral("tabBody"));
  SettingsStore& settings = *state.settings;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  SettingsSectionCard* defaults = settingsSection(QStringLiteral("Narration Defaults"));
  const struct {
    const char* title;
    const char* detail;
    SettingsBinding<bool> binding;
  } switches[] = {
      {"Karaoke view", "Highlight spoken words directly in the document.",
       bindSetting<bool>(settings, &SettingsStore::narrationKaraokeDefault,
                         &SettingsStore::setNarrationKaraokeDefault)},
      {"Continuous narration", "Keep one generated page ready and continue reading automatically.",
       bindSetting<bool>(settings, &SettingsStore::narrationContinuousDefault,
                         &SettingsStore::setNarrationContinuousDefault)},
      {"Auto Follow", "Keep the current karaoke highlight visible while reading.",
       bindSetting<bool>(settings, &SettingsStore::narrationAutoFollowDefault,
                         &SettingsStore::setNarrationAutoFollowDefault)},
  };
  for (const auto& row : switches) {
    defaults->content()->addWidget(SettingsView::labeledToggleRow(
        row.binding, SettingsView::toggleRowLabel(QLatin1String(row.title), QLatin1String(row.detail))));
  }
  column->addWidget(defaults);

  SettingsSectionCard* provider = settingsSection(QStringLiteral("Narration Provider"));
  picker_ = new TarnwickSettingsChoicePicker(
      bindSetting<QString>(settings, &SettingsStore::ttsProvider, &SettingsStore::setTtsProvider),
      {{"kokoro", "Kokoro", "Natural · on device", "waveform"},
       {"supertonic", "Supertonic", "Fast · on device", "bolt.fill"},
       {"elevenlabs", "ElevenLabs", "Expressive · cloud", "cloud.fill"}},
      TarnwickSettingsChoicePicker::Presentation::cards);
  provider->content()->addWidget(picker_);
  note_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "providerNote", provider, true);
  provider->content()->addWidget(note_);
  column->addWidget(provider);

  connect(&settings, &SettingsStore::changed, this, &SettingsAudioTab::follow);
  follow();
}

void SettingsAudioTab::follow() {
  if (!state_) return;
  SettingsStore& settings = *state_->settings;
  const QString kind = settings.resolvedTTSProvider();
  note_->setText(providerNote(kind));
  if (card_ && kind == cardFor_) return;
  if (card_) {
    // It may be what is being clicked: it goes once the event loop runs.
    card_->hide();
    card_->deleteLater();
  }
  cardFor_ = kind;
  if (kind == QLatin1String("elevenlabs")) {
    card_ = settingsSection(QStringLiteral("ElevenLabs"), new SettingsElevenLabsCard(settings));
  } else if (kind == QLatin1String("supertonic")) {
    card_ = settingsSection(QStringLiteral("Supertonic-3"), new SettingsSupertonicCard(settings));
  } else {
    card_ = settingsSection(QStringLiteral("Kokoro"), new SettingsKokoroCard(settings, kokoroTest_));
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(card_);
}
