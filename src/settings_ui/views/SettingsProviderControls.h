#pragma once

#include "ai/providers/ProviderModelOption.h"
#include "app/style/Palette.h"
#include "app/views/controls/ClampedTextLabel.h"
#include "app/views/controls/PlainContentButton.h"
#include "settings_ui/views/SettingsBinding.h"

#include <QComboBox>
#include <QLineEdit>
#include <QList>
#include <QString>

#include <functional>

class ActivitySpinner;
class ElidedLabel;

// The pieces the settings window's provider and voice cards share.

// A picker's options: the provider's list with the current value kept selectable. The value is
// trimmed; unless it is empty or some id equals it exactly (letter case counts), an option with
// that value as id and name goes first.
QList<ProviderModelOption> settingsModelOptions(const QList<ProviderModelOption>& options, const QString& current);
// Whether a status text reports a failure: its lower-cased text contains "failed".
bool settingsStatusReportsFailure(const QString& text);

// A card's button with an activity spinner before its text while its work runs: a plain button
// in one colour, optionally outlined (28 high, 10 to each side, a 6-point rounded outline at
// 65 %). The owner sets what it shows whenever its state changes.
class SettingsBusyButton : public PlainContentButton {
  Q_OBJECT
 public:
  explicit SettingsBusyButton(const QFont& font, QWidget* parent = nullptr);

  // Outlined in `outline` at 65 %, as the download and test buttons are.
  void setOutlined(const DynamicColor& outline);
  // The text, its colour, whether the spinner turns, and whether it can be pressed.
  void present(const QString& text, const DynamicColor& colour, bool busy, bool enabled);

  QString text() const;
  bool isBusy() const;
  QColor textColor() const;

 private:
  ActivitySpinner* spinner_ = nullptr;
  ElidedLabel* label_ = nullptr;
  DynamicColor colour_;
};

// A line of status text under a card's button: hidden while empty, red for a failure and in the
// secondary text colour otherwise, over at most `maximumLines` lines.
class SettingsStatusLine : public ClampedTextLabel {
  Q_OBJECT
 public:
  explicit SettingsStatusLine(int maximumLines = ClampedTextLabel::unlimitedLines, QWidget* parent = nullptr);

  void present(const QString& text, bool failure);
  bool showsFailure() const { return failure_; }

 private:
  bool failure_ = false;
};

// One row of a settings picker: what it shows and the value it stands for.
struct SettingsPickerRow {
  QString text;
  QString id;
  bool operator==(const SettingsPickerRow&) const = default;
};

// A pop-up picker bound to a text setting: its rows are read again whenever the setting's store
// changes (rebuilt only when they differ, so an open list stays as it is), the row whose id is
// the setting is current (none when no row has it), and choosing a row writes its id.
class SettingsPicker : public QComboBox {
  Q_OBJECT
 public:
  SettingsPicker(SettingsBinding<QString> value, std::function<QList<SettingsPickerRow>()> rows,
                 QWidget* parent = nullptr);

  const QList<SettingsPickerRow>& rows() const { return rows_; }
  // Reads the rows and the setting again (the store's changes do this by themselves).
  void refresh();

  // The rows of a model or voice list: every option of settingsModelOptions by its label.
  static QList<SettingsPickerRow> modelRows(const QList<ProviderModelOption>& options, const QString& current);

  // A long model or voice name must not push the card past its column: the picker may narrow,
  // its text cut at the end, below the width its rows ask for.
  QSize minimumSizeHint() const override;

 private:
  SettingsBinding<QString> value_;
  std::function<QList<SettingsPickerRow>()> readRows_;
  QList<SettingsPickerRow> rows_;
};

// A masked field for an API key, bound to its setting: typing writes it at once, what it shows is
// never the key's text, and it offers no copy of it.
class SettingsSecretField : public QLineEdit {
  Q_OBJECT
 public:
  SettingsSecretField(SettingsBinding<QString> key, const QString& placeholder, QWidget* parent = nullptr);

 private:
  SettingsBinding<QString> key_;
};
