/*
 * Supplies the small controls the provider and voice cards share, in two kinds. The button and the
 * status line know nothing of settings: their owner pushes text, colour and state into them
 * through present(). The picker and the secret field hold a SettingsBinding instead: a user's edit
 * goes out through its write, and the store's changed signal makes them read the value back. Read,
 * write and store may each be absent, so they are tested before use.
 */
#include "settings_ui/views/SettingsProviderControls.h"

#include "app/style/FontToken.h"
#include "app/views/controls/ActivitySpinner.h"
#include "app/views/controls/ElidedLabel.h"

#include <QBoxLayout>

#include <algorithm>

namespace {
constexpr double busySpinnerSide = 10;  // the small spinner at 65 %
constexpr int minimumPickerWidth = 120;
}// namespace

QList<ProviderModelOption> settingsModelOptions(const QList<ProviderModelOption>& options, const QString& current) {
  const QString value = current.trimmed();
  if (value.isEmpty()) return options;
  for (const ProviderModelOption& option : options) {
    if (option.id == value) return options;
  }
  // Works on a copy, so the caller's list stays as it was. Options a and b with the current value
  // c give c, a, b, which lets the picker find a row for a model the provider does not list.
  QList<ProviderModelOption> kept = options;
  kept.prepend(ProviderModelOption{value, value, QString()});
  return kept;
}

// A plain substring test, so the wording of a status decides: "Test FAILED: timeout" counts as a
// failure, "Error: timeout" does not.
bool settingsStatusReportsFailure(const QString& text) { return text.toLower().contains(QLatin1String("failed")); }

SettingsBusyButton::SettingsBusyButton(const QFont& font, QWidget* parent)
    : PlainContentButton(Qt::Horizontal, parent), colour_(Palette::mutedInk()) {
  setObjectName(QStringLiteral("settingsBusyButton"));
  // Reached with the Tab key but not by clicking, so a press leaves the focus in the field being
  // edited.
  setFocusPolicy(Qt::TabFocus);
  // As wide as its text: a row's spare room is not the button's.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  content()->setSpacing(6);
  spinner_ = new ActivitySpinner(busySpinnerSide, Palette::mutedInk().current(), this);
  // Hidden explicitly, so isBusy() answers false before the first present().
  spinner_->hide();
  content()->addWidget(spinner_, 0, Qt::AlignVCenter);
  label_ = new ElidedLabel(QString(), Qt::ElideRight, this);
  label_->setFont(font);
  content()->addWidget(label_, 0, Qt::AlignVCenter);
}

// One call is enough: present() leaves the look, margins and height alone, so the outline outlasts
// changes of state.
void SettingsBusyButton::setOutlined(const DynamicColor& outline) {
  Look look;
  look.outline = outline;
  look.outlineOpacity = 0.65;
  look.cornerRadius = 6;
  setLook(look);
  content()->setContentsMargins(10, 0, 10, 0);
  setFixedHeight(28);
}

void SettingsBusyButton::present(const QString& text, const DynamicColor& colour, bool busy, bool enabled) {
  colour_ = colour;
  label_->setText(text);
  label_->setColor(colour);
  // The text sits in a child label, so the button needs its name set for assistive tools.
  setAccessibleName(text);
  spinner_->setVisible(busy);
  setEnabled(enabled);
  // The width is capped at the size hint, which changes with the text and the spinner, so the
  // layout has to ask for it again.
  updateGeometry();
}

QString SettingsBusyButton::text() const { return label_->text(); }

// Tests the spinner's own hidden flag. isVisible() would also be false while the window or tab
// around the button is not shown.
bool SettingsBusyButton::isBusy() const { return !spinner_->isHidden(); }

QColor SettingsBusyButton::textColor() const { return colour_.current(); }

SettingsStatusLine::SettingsStatusLine(int maximumLines, QWidget* parent)
    : ClampedTextLabel(QString(), maximumLines, Palette::mutedInk(), parent) {
  setObjectName(QStringLiteral("statusLine"));
  setFont(FontToken::ui10());
  hide();
}

void SettingsStatusLine::present(const QString& text, bool failure) {
  failure_ = failure;
  setText(text);
  setColor(failure ? Palette::systemRed() : Palette::mutedInk());
  // An empty text takes the line out of the layout, leaving no blank row behind.
  setVisible(!text.isEmpty());
}

SettingsPicker::SettingsPicker(SettingsBinding<QString> value, std::function<QList<SettingsPickerRow>()> rows,
                               QWidget* parent)
    : QComboBox(parent), value_(std::move(value)), readRows_(std::move(rows)) {
  setObjectName(QStringLiteral("settingsPicker"));
  // The width is measured at the first show, so rows rebuilt later do not resize the picker.
  setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  // activated comes from a user's choice, not from setCurrentIndex(), so refresh() cannot write
  // the setting back.
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (index < 0 || index >= rows_.size() || !value_.write) return;
    value_.write(rows_[index].id);
    // Reads the setting again, so the picker shows the value it holds after the write rather than
    // just the row that was clicked.
    refresh();
  });
  if (value_.store) connect(value_.store.data(), &Store::changed, this, &SettingsPicker::refresh);
  refresh();
}

QList<SettingsPickerRow> SettingsPicker::modelRows(const QList<ProviderModelOption>& options, const QString& current) {
  QList<SettingsPickerRow> rows;
  for (const ProviderModelOption& option : settingsModelOptions(options, current)) {
    rows.append({option.label(), option.id});
  }
  return rows;
}

void SettingsPicker::refresh() {
  const QList<SettingsPickerRow> rows = readRows_ ? readRows_() : QList<SettingsPickerRow>();
  const QString current = value_.read ? value_.read() : QString();
  // Clearing, filling and selecting would otherwise tell listeners of index changes that no user
  // made.
  const QSignalBlocker quiet(this);
  if (rows != rows_) {
    rows_ = rows;
    clear();
    for (const SettingsPickerRow& row : rows_) addItem(row.text, row.id);
  }
  int selected = -1;
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (rows_[i].id == current) {
      selected = int(i);
      // The first match wins: ids a, b, b with the current value b select index 1. Without a
      // match, -1 leaves the picker with no current row.
      break;
    }
  }
  setCurrentIndex(selected);
}

SettingsSecretField::SettingsSecretField(SettingsBinding<QString> key, const QString& placeholder, QWidget* parent)
    : QLineEdit(parent), key_(std::move(key)) {
  setObjectName(QStringLiteral("secretField"));
  setFont(FontToken::ui12());
  setEchoMode(QLineEdit::Password);
  setPlaceholderText(placeholder);
  setText(key_.read ? key_.read() : QString());
  // textEdited reports a user's edits and not setText(), so loading the stored key does not write
  // it back.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (key_.write) key_.write(text);
  });
  if (key_.store) {
    connect(key_.store.data(), &Store::changed, this, [this] {
      const QString stored = key_.read ? key_.read() : QString();
      // A write can bring a change signal in the middle of typing. Setting the same text again
      // would move the cursor to the end, so equal text is left alone.
      if (text() != stored) setText(stored);
    });
  }
}

QSize SettingsPicker::minimumSizeHint() const {
  const QSize full = QComboBox::minimumSizeHint();
  // Caps the minimum rather than setting it: rows asking for 300 may shrink to 120, while a picker
  // that needs 90 keeps 90.
  return {std::min(full.width(), minimumPickerWidth), full.height()};
}
