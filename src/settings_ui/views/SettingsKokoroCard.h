#pragma once

#include "base/Store.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

class ElidedLabel;
class SettingsBusyButton;
class SettingsPicker;
class SettingsStatusLine;
class SettingsStore;
class TarnwickPlainButton;
class ToneLabel;
class VoiceNarrator;
class VoiceStore;

// The Kokoro voice test of the settings window: its phrase and how the last test went. It belongs
// to the window, not to the card, so it lasts while the window is open whatever card is shown.
class SettingsKokoroTest : public Store {
  Q_OBJECT
 public:
  static const QString defaultPhrase;

  // The application's narrator, its store (for the rate) and the settings (voice and engine).
  SettingsKokoroTest(VoiceNarrator& narrator, const VoiceStore& voiceStore, const SettingsStore& settings,
                     QObject* parent = nullptr);

  const QString& phrase() const { return phrase_; }
  void setPhrase(const QString& phrase) { assign(phrase_, phrase); }
  bool testing() const { return testing_; }
  const QString& status() const { return status_; }

  // Speaks the phrase (the default one when it is blank) with the chosen voice through the
  // application's narrator, which the player then shows as "Kokoro Test"; two "[Speech:Kokoro]"
  // lines go to standard output. Ends with "Playing test audio." or "Failed: " and the reason.
  void start();
  // Stops the narrator (whatever it plays) and says "Stopped."; a test under way is not cancelled,
  // and its outcome replaces that text when it comes.
  void stop();

 private:
  QCoro::Task<> run();

  QPointer<VoiceNarrator> narrator_;
  QPointer<const VoiceStore> voiceStore_;
  QPointer<const SettingsStore> settings_;
  QString phrase_ = defaultPhrase;
  bool testing_ = false;
  QString status_;
};

// The Kokoro card of the Audio tab: the voice picker over the sixteen voices (" (download)" after
// a voice whose file is missing), the model badge, the engine line, the download button and its
// status, the test phrase and the test row. Which files are present is looked at again on every
// change of the settings or of the test, and whenever the card is shown.
class SettingsKokoroCard : public QWidget {
  Q_OBJECT
 public:
  SettingsKokoroCard(SettingsStore& settings, SettingsKokoroTest& test, QWidget* parent = nullptr);

  // The download button's text for the store as it stands.
  static QString downloadLabel(const SettingsStore& settings);
  // The line that says which voice speaks for the chosen Kokoro voice on this computer.
  static QString engineLineText(const QString& voice, bool modelReady);

  SettingsPicker* voicePicker() const { return voices_; }
  ElidedLabel* modelBadge() const { return badge_; }
  ToneLabel* engineLine() const { return engine_; }
  SettingsBusyButton* downloadButton() const { return download_; }
  SettingsStatusLine* downloadStatus() const { return downloadStatus_; }
  QLineEdit* phraseField() const { return phrase_; }
  SettingsBusyButton* testButton() const { return test_; }
  TarnwickPlainButton* stopButton() const { return stop_; }
  SettingsStatusLine* testStatus() const { return testStatus_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void follow();

  SettingsStore& settings_;
  SettingsKokoroTest& kokoroTest_;
  SettingsPicker* voices_ = nullptr;
  ElidedLabel* badge_ = nullptr;
  ToneLabel* engine_ = nullptr;
  SettingsBusyButton* download_ = nullptr;
  SettingsStatusLine* downloadStatus_ = nullptr;
  QLineEdit* phrase_ = nullptr;
  SettingsBusyButton* test_ = nullptr;
  TarnwickPlainButton* stop_ = nullptr;
  SettingsStatusLine* testStatus_ = nullptr;
};
