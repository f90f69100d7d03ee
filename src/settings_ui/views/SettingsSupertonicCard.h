#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class ElidedLabel;
class LiveModeStore;
class SettingsBusyButton;
class SettingsPicker;
class SettingsStatusLine;
class SettingsStore;
class SymbolGlyph;
class ToneLabel;

// The Supertonic-3 card of the Audio tab: the voice style (" · download" after a style whose file
// is missing), the model badge, the note, and the download that warms the engine for the chosen
// style. Which files are present is looked at again on every change of the settings and whenever
// the card is shown.
class SettingsSupertonicCard : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsSupertonicCard(SettingsStore& settings, QWidget* parent = nullptr);

  // The download button's text for the store as it stands.
  static QString downloadLabel(const SettingsStore& settings);

  SettingsPicker* stylePicker() const { return styles_; }
  ElidedLabel* modelBadge() const { return badge_; }
  SymbolGlyph* badgeSymbol() const { return badgeSymbol_; }
  SettingsBusyButton* downloadButton() const { return download_; }
  SettingsStatusLine* downloadStatus() const { return status_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void follow();

  SettingsStore& settings_;
  SettingsPicker* styles_ = nullptr;
  ElidedLabel* badge_ = nullptr;
  SymbolGlyph* badgeSymbol_ = nullptr;
  SettingsBusyButton* download_ = nullptr;
  SettingsStatusLine* status_ = nullptr;
};

// The Live tab's one card: Parakeet, the on-device transcription model, with the button that
// prepares it in the local model service (nothing is downloaded here), its state as Live mode last
// reported it, the note and the preparation's status.
class SettingsParakeetCard : public QWidget {
  Q_OBJECT
 public:
  // `live` is what Live mode reports: its last speech-model load shows here too.
  explicit SettingsParakeetCard(SettingsStore& settings, const LiveModeStore* live = nullptr,
                                QWidget* parent = nullptr);

  // The button's text and the model's state line, as Live mode and the last preparation leave them.
  static QString buttonLabel(bool installing, bool ready);
  static QString stateText(std::optional<qint64> liveLoadMs, bool prepared);

  SettingsBusyButton* downloadButton() const { return download_; }
  SettingsStatusLine* downloadStatus() const { return status_; }
  ToneLabel* stateLine() const { return state_; }

 private:
  void follow();

  SettingsStore& settings_;
  QPointer<const LiveModeStore> live_;
  SettingsBusyButton* download_ = nullptr;
  ToneLabel* state_ = nullptr;
  SettingsStatusLine* status_ = nullptr;
};
