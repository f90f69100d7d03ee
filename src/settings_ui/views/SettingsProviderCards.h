#pragma once

#include "settings_ui/views/SettingsBinding.h"
#include "settings_ui/views/SettingsProviderControls.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class ClampedTextLabel;
class SettingsStore;
class SymbolGlyph;
class TarnwickPlainButton;
class ToneLabel;

// The refresh button of a model or voice list: "Refresh Models" in the accent, or a spinner and
// "Refreshing..." in the secondary text colour, pressed-proof, while its list loads. A press runs
// `start`, whose work outlives the button.
class SettingsRefreshButton : public SettingsBusyButton {
  Q_OBJECT
 public:
  SettingsRefreshButton(SettingsBinding<bool> loading, std::function<void()> start, QWidget* parent = nullptr);

 private:
  void follow();
  SettingsBinding<bool> loading_;
};

// "Test credentials" and the result of the last test. While any test runs the button is off and
// shows a spinner with "Checking..."; the result line (a check in green, a clock while undecided,
// a warning triangle in the secondary text colour, then the store's text) shows only when the
// last test was for this row's provider, so one provider's result never reads as another's.
class SettingsCredentialTestRow : public QWidget {
  Q_OBJECT
 public:
  SettingsCredentialTestRow(SettingsStore& store, const QString& provider, QWidget* parent = nullptr);

  SettingsBusyButton* button() const { return button_; }
  QWidget* resultLine() const { return result_; }
  QString resultSymbol() const;
  QString resultText() const;
  QColor resultColor() const;

 private:
  void follow();

  SettingsStore& store_;
  QString provider_;
  SettingsBusyButton* button_ = nullptr;
  QWidget* result_ = nullptr;
  SymbolGlyph* symbol_ = nullptr;
  ToneLabel* text_ = nullptr;
};

// The card of one cloud language-model provider in the Agent tab: the masked API key, the link to
// the provider's key page (opened in the default browser), the credential test, the model picker
// with the stored model kept in it and its refresh button, the description and the list's status.
// It sends nothing by itself: a list loads on Refresh Models, a key is checked on Test credentials.
class SettingsCloudProviderCard : public QWidget {
  Q_OBJECT
 public:
  enum class Provider { gemini, claude, openai };

  SettingsCloudProviderCard(SettingsStore& store, Provider provider, QWidget* parent = nullptr);

  // The section card's title, the id the credential test is given, and the key page.
  static QString sectionTitle(Provider provider);
  static QString providerId(Provider provider);
  static QUrl keyPage(Provider provider);

  Provider provider() const { return provider_; }
  SettingsSecretField* keyField() const { return keyField_; }
  TarnwickPlainButton* keyPageLink() const { return link_; }
  SettingsCredentialTestRow* credentialTest() const { return credentialTest_; }
  SettingsPicker* modelPicker() const { return picker_; }
  SettingsRefreshButton* refreshButton() const { return refresh_; }
  SettingsStatusLine* statusLine() const { return status_; }

 private:
  SettingsStore& store_;
  Provider provider_;
  SettingsSecretField* keyField_ = nullptr;
  TarnwickPlainButton* link_ = nullptr;
  SettingsCredentialTestRow* credentialTest_ = nullptr;
  SettingsPicker* picker_ = nullptr;
  SettingsRefreshButton* refresh_ = nullptr;
  SettingsStatusLine* status_ = nullptr;
};

// The ElevenLabs card of the Audio tab: the masked key, the voice and model pickers over the
// account's lists (the stored ids kept in them), the refresh that loads both, its status and the
// description. No credential test and no link.
class SettingsElevenLabsCard : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsElevenLabsCard(SettingsStore& store, QWidget* parent = nullptr);

  SettingsSecretField* keyField() const { return keyField_; }
  SettingsPicker* voicePicker() const { return voices_; }
  SettingsPicker* modelPicker() const { return models_; }
  SettingsRefreshButton* refreshButton() const { return refresh_; }
  SettingsStatusLine* statusLine() const { return status_; }

 private:
  SettingsStore& store_;
  SettingsSecretField* keyField_ = nullptr;
  SettingsPicker* voices_ = nullptr;
  SettingsPicker* models_ = nullptr;
  SettingsRefreshButton* refresh_ = nullptr;
  SettingsStatusLine* status_ = nullptr;
};
