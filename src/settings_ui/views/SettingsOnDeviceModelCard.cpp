#include "settings_ui/views/SettingsOnDeviceModelCard.h"

#include "ai/LocalServerModel.h"
#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsBinding.h"
#include "settings_ui/views/SettingsProviderControls.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {

ToneLabel* onDeviceNote(const QString& text, QWidget* parent) {
  return makeToneLabel(text, FontToken::ui10(), Palette::mutedInk(), "note", parent, true);
}

// A plain text field bound to its setting: typing writes it at once, a reload shows at once.
QLineEdit* onDeviceField(SettingsBinding<QString> setting, const QString& placeholder, const char* name,
                         QWidget* parent) {
  auto* field = new QLineEdit(setting.read ? setting.read() : QString(), parent);
  field->setObjectName(QLatin1String(name));
  field->setFont(FontToken::ui12());
  field->setPlaceholderText(placeholder);
  field->setMaximumWidth(430);
  QObject::connect(field, &QLineEdit::textEdited, field, [write = setting.write](const QString& text) {
    if (write) write(text);
  });
  if (setting.store) {
    QObject::connect(setting.store.data(), &Store::changed, field, [field, read = setting.read] {
      const QString stored = read ? read() : QString();
      if (field->text() != stored) field->setText(stored);
    });
  }
  return field;
}

}  // namespace

SettingsOnDeviceModelCard::SettingsOnDeviceModelCard(SettingsStore& store, LocalServerModel& model, QWidget* parent)
    : QWidget(parent), store_(store), model_(model) {
  setObjectName(QStringLiteral("onDeviceModelCard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  const auto label = [this](const QString& text) {
    return makeToneLabel(text, FontToken::ui11Semibold(), Palette::ink(), "fieldLabel", this);
  };
  column->addWidget(label(QStringLiteral("Server address")));
  address_ = onDeviceField(
      bindSetting<QString>(store, &SettingsStore::localModelAddress, &SettingsStore::setLocalModelAddress),
      SettingsStore::defaultLocalModelAddress, "localModelAddress", this);
  column->addWidget(address_);
  column->addWidget(label(QStringLiteral("Model")));
  modelField_ =
      onDeviceField(bindSetting<QString>(store, &SettingsStore::localModelName, &SettingsStore::setLocalModelName),
                    QStringLiteral("The first model the server lists"), "localModelName", this);
  column->addWidget(modelField_);

  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  check_ = new SettingsBusyButton(FontToken::ui11(), this);
  check_->setObjectName(QStringLiteral("checkLocalServer"));
  check_->setOutlined(Palette::hairline());
  const QPointer<LocalServerModel> weak(&model);
  connect(check_, &QAbstractButton::clicked, this, [weak] {
    if (weak) weak->probe();
  });
  row->addWidget(check_, 0, Qt::AlignTop);
  state_ = new QWidget(this);
  state_->setObjectName(QStringLiteral("localServerState"));
  auto* line = new QHBoxLayout(state_);
  line->setContentsMargins(0, 6, 0, 0);
  line->setSpacing(5);
  symbol_ = new SymbolGlyph(QStringLiteral("clock"), FontToken::ui10(), Palette::mutedInk(), state_);
  line->addWidget(symbol_, 0, Qt::AlignTop);
  text_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "localServerStateText", state_, true);
  line->addWidget(text_, 1);
  row->addWidget(state_, 1);
  column->addLayout(row);

  column->addWidget(onDeviceNote(QStringLiteral("Runs on this computer through a local model server such as Ollama "
                                                "or llama.cpp \u2014 no network call leaves your device."),
                                 this));
  ToneLabel* speed = onDeviceNote(
      QStringLiteral("Slower than cloud models (roughly 10-20s per response vs. a few seconds) and answers "
                     "are less deeply reasoned \u2014 a good fit when privacy matters more than speed, not "
                     "a full replacement for cloud quality."),
      this);
  speed->setContentsMargins(0, 2, 0, 0);
  column->addWidget(speed);
  ToneLabel* setup = onDeviceNote(QStringLiteral("Install a server yourself, pull a small model (for example "
                                                 "\u201Collama pull llama3.2:3b\u201D), start it and press Check."),
                                  this);
  setup->setContentsMargins(0, 2, 0, 0);
  column->addWidget(setup);

  connect(&model_, &LocalServerModel::probeChanged, this, &SettingsOnDeviceModelCard::follow);
  follow();
}

QString SettingsOnDeviceModelCard::stateText() const { return text_->text(); }

QString SettingsOnDeviceModelCard::stateSymbol() const { return symbol_->symbol(); }

void SettingsOnDeviceModelCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // On screen, the card's fields are probed as they are typed.
  model_.setWatchedBy(this, true);
  model_.probe();
}

void SettingsOnDeviceModelCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  model_.setWatchedBy(this, false);
}

void SettingsOnDeviceModelCard::follow() {
  using State = LocalServerModel::Probe::State;
  const bool checking = model_.isChecking();
  check_->present(checking ? QStringLiteral("Checking...") : QStringLiteral("Check"), Palette::ink(), checking,
                  !checking);
  const QString text = model_.probeText();
  const State state = model_.lastProbe().state;
  symbol_->setSymbol(state == State::ready    ? QStringLiteral("checkmark.circle.fill")
                     : state == State::failed ? QStringLiteral("exclamationmark.triangle.fill")
                                              : QStringLiteral("clock"));
  const DynamicColor& colour = state == State::ready ? Palette::systemGreen() : Palette::mutedInk();
  symbol_->setColor(colour);
  text_->setColor(colour);
  text_->setText(text);
  state_->setAccessibleName(text);
  state_->setVisible(!text.isEmpty());
}
