#pragma once

#include <QString>
#include <QWidget>

class SettingsSectionCard;
class SettingsStore;
class TarnwickSettingsChoicePicker;

// The Agent tab: the model provider's choice ("Gemini", "Claude", "OpenAI", "On device", compact),
// then the card of the stored provider, compared exactly: "claude", "openai" and "local" have
// theirs, any other value shows the Gemini card. A new provider replaces the card at once. Asked
// for another provider's card (a feature that writes through Gemini whatever answers questions),
// it shows that card too, under the first, saying what it is for.
class SettingsAgentTab : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsAgentTab(SettingsStore& settings, QWidget* parent = nullptr);

  TarnwickSettingsChoicePicker* providerPicker() const { return picker_; }
  // The second card, made for the provider stored now.
  SettingsSectionCard* providerCard() const { return card_; }
  // Shows the card of "gemini", "claude" or "openai" and puts the keyboard in its key field.
  void showProviderCard(const QString& provider);
  // The card showProviderCard() added for a provider other than the stored one, or null.
  SettingsSectionCard* requestedCard() const { return requestedCard_; }

 private:
  void follow();

  SettingsStore& settings_;
  TarnwickSettingsChoicePicker* picker_ = nullptr;
  SettingsSectionCard* card_ = nullptr;
  QString cardFor_;
  SettingsSectionCard* requestedCard_ = nullptr;
  QString requestedFor_;
};
