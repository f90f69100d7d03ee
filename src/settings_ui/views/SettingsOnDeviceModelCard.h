#pragma once

#include <QString>
#include <QWidget>

class LocalServerModel;
class QLineEdit;
class SettingsBusyButton;
class SettingsStore;
class SymbolGlyph;
class ToneLabel;

// The on-device model's card as it reads on Linux, where the on-device model is a local model
// server on this computer: its address and model fields (written to the settings at once, as the
// other cards' fields are), what the last look at the server found, a "Check" that looks again,
// and what the choice means. Being shown is a reason to look at the server: it probes then.
class SettingsOnDeviceModelCard : public QWidget {
  Q_OBJECT
 public:
  SettingsOnDeviceModelCard(SettingsStore& store, LocalServerModel& model, QWidget* parent = nullptr);

  QLineEdit* addressField() const { return address_; }
  QLineEdit* modelField() const { return modelField_; }
  SettingsBusyButton* checkButton() const { return check_; }
  // The probe's line: its text and its symbol.
  QString stateText() const;
  QString stateSymbol() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void follow();

  SettingsStore& store_;
  LocalServerModel& model_;
  QLineEdit* address_ = nullptr;
  QLineEdit* modelField_ = nullptr;
  SettingsBusyButton* check_ = nullptr;
  QWidget* state_ = nullptr;
  SymbolGlyph* symbol_ = nullptr;
  ToneLabel* text_ = nullptr;
};

inline const QString settingsOnDeviceModelTitle = QStringLiteral("On-Device Model");
