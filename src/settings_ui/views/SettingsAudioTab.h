#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class AppState;
class SettingsKokoroTest;
class SettingsSectionCard;

// The Audio tab: the card of the narration provider in effect, chosen anew whenever it changes:
// ElevenLabs when the stored provider resolves to it, Kokoro otherwise.
class SettingsAudioTab : public QWidget {
  Q_OBJECT
 public:
  SettingsAudioTab(AppState& state, SettingsKokoroTest& kokoroTest, QWidget* parent = nullptr);

  SettingsSectionCard* providerCard() const { return card_; }

 private:
  void follow();

  QPointer<AppState> state_;
  SettingsKokoroTest& kokoroTest_;
  SettingsSectionCard* card_ = nullptr;
  QString cardFor_;
};
