#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class AppState;
class SettingsKokoroTest;
class SettingsSectionCard;
class TarnwickSettingsChoicePicker;
class ToneLabel;

// The Audio tab: the narration defaults (three switches kept in the user preferences the moment
// they change), the narration provider (Kokoro, Supertonic, ElevenLabs) with its sentence, and the
// card of the provider in effect, chosen anew whenever it changes: ElevenLabs, Supertonic-3, or
// Kokoro for any other value.
class SettingsAudioTab : public QWidget {
  Q_OBJECT
 public:
  SettingsAudioTab(AppState& state, SettingsKokoroTest& kokoroTest, QWidget* parent = nullptr);

  // The sentence under the provider choice for a resolved provider.
  static QString providerNote(const QString& resolvedProvider);

  TarnwickSettingsChoicePicker* providerPicker() const { return picker_; }
  ToneLabel* providerNoteLabel() const { return note_; }
  SettingsSectionCard* providerCard() const { return card_; }

 private:
  void follow();

  QPointer<AppState> state_;
  SettingsKokoroTest& kokoroTest_;
  TarnwickSettingsChoicePicker* picker_ = nullptr;
  ToneLabel* note_ = nullptr;
  SettingsSectionCard* card_ = nullptr;
  QString cardFor_;
};
