#include "settings_ui/views/SettingsProviderCards.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {
using CloudProvider = SettingsCloudProviderCard::Provider;

const DynamicColor& providerAccent() {
  static const DynamicColor accent{Palette::accent(), Palette::accent()};
  return accent;
}

ToneLabel* providerFieldLabel(const QString& text, QWidget* parent) {
  return makeToneLabel(text, FontToken::ui11Semibold(), Palette::ink(), "fieldLabel", parent);
}

ToneLabel* providerNote(const QString& text, QWidget* parent) {
  return makeToneLabel(text, FontToken::ui10(), Palette::mutedInk(), "note", parent, true);
}

// What differs between the three cloud cards.
struct CloudCardTexts {
  const char* title;
  const char* id;
  const char* placeholder;
  const char* link;
  const char* page;
  const char* description;
};

const CloudCardTexts& cloudCardTexts(CloudProvider provider) {
  static const CloudCardTexts gemini{"Google Gemini",
                                     "gemini",
                                     "Enter Gemini key",
                                     "Get key from AI Studio",
                                     "https://aistudio.google.com/app/apikey",
                                     "Loads compatible models directly from Google\u2019s Models API."};
  static const CloudCardTexts claude{
      "Anthropic Claude",
      "claude",
      "sk-ant-...",
      "Get key from Anthropic Console",
      "https://console.anthropic.com/settings/keys",
      "Fetches model IDs from Anthropic's Models API using the configured Claude API key."};
  static const CloudCardTexts openAI{"OpenAI",
                                     "openai",
                                     "sk-...",
                                     "Get key from OpenAI",
                                     "https://platform.openai.com/api-keys",
                                     "Loads compatible text and reasoning models from OpenAI\u2019s Models API."};
  switch (provider) {
    case CloudProvider::claude: return claude;
    case CloudProvider::openai: return openAI;
    case CloudProvider::gemini: break;
  }
  return gemini;
}

// The card's fields in the store.
struct CloudCardFields {
  SettingsBinding<QString> key;
  SettingsBinding<QString> model;
  std::function<QList<ProviderModelOption>()> models;
  SettingsBinding<bool> loading;
  std::function<QString()> status;
  std::function<void()> refresh;
};

CloudCardFields cloudCardFields(SettingsStore& store, CloudProvider provider) {
  const QPointer<SettingsStore> weak(&store);
  const auto noWrite = [](const bool&) {};
  switch (provider) {
    case CloudProvider::claude:
      return {bindSetting<QString>(store, &SettingsStore::claudeKey, &SettingsStore::setClaudeKey),
              bindSetting<QString>(store, &SettingsStore::claudeModel, &SettingsStore::setClaudeModel),
              [weak] { return weak ? weak->claudeModels() : QList<ProviderModelOption>(); },
              {[weak] { return weak && weak->claudeModelsLoading(); }, noWrite, &store},
              [weak] { return weak ? weak->claudeModelsStatus() : QString(); },
              [weak] {
                if (weak) weak->refreshClaudeModels();
              }};
    case CloudProvider::openai:
      return {bindSetting<QString>(store, &SettingsStore::openAIKey, &SettingsStore::setOpenAIKey),
              bindSetting<QString>(store, &SettingsStore::openAIModel, &SettingsStore::setOpenAIModel),
              [weak] { return weak ? weak->openAIModels() : QList<ProviderModelOption>(); },
              {[weak] { return weak && weak->openAIModelsLoading(); }, noWrite, &store},
              [weak] { return weak ? weak->openAIModelsStatus() : QString(); },
              [weak] {
                if (weak) weak->refreshOpenAIModels();
              }};
    case CloudProvider::gemini: break;
  }
  return {bindSetting<QString>(store, &SettingsStore::geminiKey, &SettingsStore::setGeminiKey),
          bindSetting<QString>(store, &SettingsStore::geminiModel, &SettingsStore::setGeminiModel),
          [weak] { return weak ? weak->geminiModels() : QList<ProviderModelOption>(); },
          {[weak] { return weak && weak->geminiModelsLoading(); }, noWrite, &store},
          [weak] { return weak ? weak->geminiModelsStatus() : QString(); },
          [weak] {
            if (weak) weak->refreshGeminiModels();
          }};
}

QVBoxLayout* providerCardColumn(QWidget* card) {
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  return column;
}
}  // namespace

SettingsRefreshButton::SettingsRefreshButton(SettingsBinding<bool> loading, std::function<void()> start,
                                             QWidget* parent)
    : SettingsBusyButton(FontToken::ui11Semibold(), parent), loading_(std::move(loading)) {
  setObjectName(QStringLiteral("refreshButton"));
  connect(this, &QAbstractButton::clicked, this, [start = std::move(start)] {
    if (start) start();
  });
  if (loading_.store) connect(loading_.store.data(), &Store::changed, this, &SettingsRefreshButton::follow);
  follow();
}

void SettingsRefreshButton::follow() {
  const bool loading = loading_.read && loading_.read();
  present(loading ? QStringLiteral("Refreshing...") : QStringLiteral("Refresh Models"),
          loading ? Palette::mutedInk() : providerAccent(), loading, !loading);
}

SettingsCredentialTestRow::SettingsCredentialTestRow(SettingsStore& store, const QString& provider, QWidget* parent)
    : QWidget(parent), store_(store), provider_(provider) {
  setObjectName(QStringLiteral("credentialTestRow"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  button_ = new SettingsBusyButton(FontToken::ui11(), this);
  button_->setObjectName(QStringLiteral("testCredentials"));
  button_->setOutlined(Palette::hairline());
  const QPointer<SettingsStore> weak(&store);
  const QString id = provider;
  connect(button_, &QAbstractButton::clicked, this, [weak, id] {
    if (weak) weak->validateProviderCredentials(id);
  });
  column->addWidget(button_, 0, Qt::AlignLeft);
  result_ = new QWidget(this);
  result_->setObjectName(QStringLiteral("credentialResult"));
  auto* line = new QHBoxLayout(result_);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(5);
  symbol_ = new SymbolGlyph(QStringLiteral("clock"), FontToken::ui10(), Palette::mutedInk(), result_);
  line->addWidget(symbol_, 0, Qt::AlignTop);
  text_ = makeToneLabel(QString(), FontToken::ui10(), Palette::mutedInk(), "credentialResultText", result_, true);
  line->addWidget(text_, 1);
  column->addWidget(result_);
  connect(&store_, &SettingsStore::changed, this, &SettingsCredentialTestRow::follow);
  follow();
}

QString SettingsCredentialTestRow::resultSymbol() const { return symbol_->symbol(); }

QString SettingsCredentialTestRow::resultText() const { return text_->text(); }

QColor SettingsCredentialTestRow::resultColor() const { return text_->currentColor(); }

void SettingsCredentialTestRow::follow() {
  const bool checking = store_.providerValidationInProgress();
  button_->present(checking ? QStringLiteral("Checking...") : QStringLiteral("Test credentials"), Palette::ink(),
                   checking, !checking);
  const QString& status = store_.providerValidationStatus();
  const bool ours = store_.providerValidationProvider() == provider_;
  result_->setVisible(ours && !status.isEmpty());
  if (!ours) return;
  const std::optional<bool> passed = store_.providerValidationSucceeded();
  symbol_->setSymbol(!passed   ? QStringLiteral("clock")
                     : *passed ? QStringLiteral("checkmark.circle.fill")
                               : QStringLiteral("exclamationmark.triangle.fill"));
  const DynamicColor& colour = passed.value_or(false) ? Palette::systemGreen() : Palette::mutedInk();
  symbol_->setColor(colour);
  text_->setColor(colour);
  text_->setText(status);
  result_->setAccessibleName(status);
}

QString SettingsCloudProviderCard::sectionTitle(Provider provider) {
  return QString::fromUtf8(cloudCardTexts(provider).title);
}

QString SettingsCloudProviderCard::providerId(Provider provider) { return QLatin1String(cloudCardTexts(provider).id); }

QUrl SettingsCloudProviderCard::keyPage(Provider provider) {
  return QUrl(QLatin1String(cloudCardTexts(provider).page));
}

SettingsCloudProviderCard::SettingsCloudProviderCard(SettingsStore& store, Provider provider, QWidget* parent)
    : QWidget(parent), store_(store), provider_(provider) {
  setObjectName(QStringLiteral("cloudProviderCard"));
  const CloudCardTexts& texts = cloudCardTexts(provider);
  CloudCardFields fields = cloudCardFields(store, provider);
  QVBoxLayout* column = providerCardColumn(this);

  column->addWidget(providerFieldLabel(QStringLiteral("API Key"), this));
  keyField_ = new SettingsSecretField(fields.key, QString::fromUtf8(texts.placeholder), this);
  column->addWidget(keyField_);
  link_ = new TarnwickPlainButton(QString::fromUtf8(texts.link), this);
  link_->setObjectName(QStringLiteral("keyPageLink"));
  link_->setFont(FontToken::ui11());
  link_->setForeground(providerAccent());
  link_->setFocusPolicy(Qt::TabFocus);
  const QUrl page = keyPage(provider);
  connect(link_, &QAbstractButton::clicked, this, [page] { QDesktopServices::openUrl(page); });
  column->addWidget(link_, 0, Qt::AlignLeft);
  credentialTest_ = new SettingsCredentialTestRow(store, providerId(provider), this);
  column->addWidget(credentialTest_);

  ToneLabel* model = providerFieldLabel(QStringLiteral("Model"), this);
  model->setContentsMargins(0, 4, 0, 0);
  column->addWidget(model);
  auto* row = new QHBoxLayout();
  row->setSpacing(8);
  const auto models = fields.models;
  const SettingsBinding<QString> chosen = fields.model;
  picker_ = new SettingsPicker(
      fields.model, [models, chosen] { return SettingsPicker::modelRows(models(), chosen.read()); }, this);
  picker_->setMaximumWidth(430);
  if (provider == CloudProvider::claude) picker_->setFont(FontToken::ui12());
  row->addWidget(picker_, 1);
  refresh_ = new SettingsRefreshButton(fields.loading, fields.refresh, this);
  row->addWidget(refresh_);
  row->addStretch(0);
  column->addLayout(row);
  column->addWidget(providerNote(QString::fromUtf8(texts.description), this));
  // The Claude card keeps its list's status to two lines.
  status_ = new SettingsStatusLine(provider == CloudProvider::claude ? 2 : ClampedTextLabel::unlimitedLines, this);
  column->addWidget(status_);
  const std::function<QString()> status = fields.status;
  connect(&store_, &SettingsStore::changed, this, [this, status] {
    const QString text = status();
    status_->present(text, settingsStatusReportsFailure(text));
  });
  status_->present(fields.status(), settingsStatusReportsFailure(fields.status()));
}

SettingsElevenLabsCard::SettingsElevenLabsCard(SettingsStore& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName(QStringLiteral("elevenLabsCard"));
  QVBoxLayout* column = providerCardColumn(this);
  column->addWidget(providerFieldLabel(QStringLiteral("API Key"), this));
  keyField_ = new SettingsSecretField(
      bindSetting<QString>(store, &SettingsStore::elevenLabsKey, &SettingsStore::setElevenLabsKey),
      QStringLiteral("xi-api-key"), this);
  column->addWidget(keyField_);

  const QPointer<SettingsStore> weak(&store);
  auto* pickers = new QHBoxLayout();
  pickers->setSpacing(12);
  const auto pickerColumn = [this, pickers](const QString& title, SettingsPicker* picker) {
    auto* stack = new QVBoxLayout();
    stack->setSpacing(6);
    stack->addWidget(providerFieldLabel(title, this));
    picker->setFont(FontToken::ui12());
    stack->addWidget(picker);
    pickers->addLayout(stack, 1);
  };
  voices_ = new SettingsPicker(
      bindSetting<QString>(store, &SettingsStore::elevenLabsVoiceID, &SettingsStore::setElevenLabsVoiceID),
      [weak] {
        return weak ? SettingsPicker::modelRows(weak->elevenLabsVoices(), weak->elevenLabsVoiceID())
                    : QList<SettingsPickerRow>();
      },
      this);
  voices_->setObjectName(QStringLiteral("voicePicker"));
  pickerColumn(QStringLiteral("Voice"), voices_);
  models_ = new SettingsPicker(
      bindSetting<QString>(store, &SettingsStore::elevenLabsModelID, &SettingsStore::setElevenLabsModelID),
      [weak] {
        return weak ? SettingsPicker::modelRows(weak->elevenLabsModels(), weak->elevenLabsModelID())
                    : QList<SettingsPickerRow>();
      },
      this);
  models_->setObjectName(QStringLiteral("modelPicker"));
  pickerColumn(QStringLiteral("Model"), models_);
  column->addLayout(pickers);

  refresh_ = new SettingsRefreshButton(
      {[weak] { return weak && weak->elevenLabsOptionsLoading(); }, [](const bool&) {}, &store},
      [weak] {
        if (weak) weak->refreshElevenLabsOptions();
      },
      this);
  column->addWidget(refresh_, 0, Qt::AlignLeft);
  status_ = new SettingsStatusLine(ClampedTextLabel::unlimitedLines, this);
  column->addWidget(status_);
  column->addWidget(providerNote(QStringLiteral("Loads voices and text-to-speech models available to your ElevenLabs "
                                                "account. Audio is cached with the selected provider and voice."),
                                 this));
  const auto followStatus = [this] {
    const QString& text = store_.elevenLabsOptionsStatus();
    status_->present(text, settingsStatusReportsFailure(text));
  };
  connect(&store_, &SettingsStore::changed, this, followStatus);
  followStatus();
}
