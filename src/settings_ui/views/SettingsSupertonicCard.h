#pragma once

#include <QWidget>

class ElidedLabel;
class SettingsBusyButton;
class SettingsPicker;
class SettingsStatusLine;
class SettingsStore;
class SymbolGlyph;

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

// The Live tab's one card: Parakeet, the on-device transcription model, with its download (which
// warms it in the local model service), the note and the download's status.
class SettingsParakeetCard : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsParakeetCard(SettingsStore& settings, QWidget* parent = nullptr);

  SettingsBusyButton* downloadButton() const { return download_; }
  SettingsStatusLine* downloadStatus() const { return status_; }

 private:
  void follow();

  SettingsStore& settings_;
  SettingsBusyButton* download_ = nullptr;
  SettingsStatusLine* status_ = nullptr;
};
