/*
 * Builds the tab where the model provider is chosen and its card is shown. The picker writes the
 * choice to the settings store, whose changed signal runs follow(), which swaps the card below the
 * picker. showProviderCard() can add a second card for a provider other than the stored one and
 * moves the keyboard to its key field. The layout order is picker, current card, requested card,
 * and follow() relies on the picker being at index 0.
 */
#include "settings_ui/views/SettingsAgentTab.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsProviderCards.h"
#include "settings_ui/views/SettingsSection.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
using AgentCardProvider = SettingsCloudProviderCard::Provider;

// Callers deal with "local" first, as it has no cloud card and would come out as Gemini here.
AgentCardProvider agentCloudProvider(const QString& kind) {
  if (kind == QLatin1String("claude")) return AgentCardProvider::claude;
  if (kind == QLatin1String("openai")) return AgentCardProvider::openai;
  return AgentCardProvider::gemini;
}

// Which card a stored provider shows: exactly "claude", "openai" or "local", else Gemini.
QString agentCardKind(const QString& stored) {
  if (stored == QLatin1String("claude") || stored == QLatin1String("openai") || stored == QLatin1String("local"))
    return stored;
  return QStringLiteral("gemini");
}
}  // namespace

SettingsAgentTab::SettingsAgentTab(SettingsStore& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  setObjectName(QStringLiteral("tabBody"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);
  // The on-device choice shows a computer.
  picker_ = new TarnwickSettingsChoicePicker(
      bindSetting<QString>(settings_, &SettingsStore::modelProvider, &SettingsStore::setModelProvider),
      {{"gemini", "Gemini", std::nullopt, "sparkles"},
       {"claude", "Claude", std::nullopt, "text.bubble"},
       {"openai", "OpenAI", std::nullopt, "circle.hexagongrid"},
       {"local", "On device", std::nullopt, "cpu"}},
      TarnwickSettingsChoicePicker::Presentation::compact);
  column->addWidget(settingsSection(QStringLiteral("Model Provider"), picker_));
  connect(&settings_, &SettingsStore::changed, this, &SettingsAgentTab::follow);
  // The first card is built here rather than by a signal, so the layout and picker must already be
  // in place.
  follow();
}

// Runs on each change of the store, and also once from the constructor.
void SettingsAgentTab::follow() {
  const QString kind = agentCardKind(settings_.modelProvider());
  // Keeps the card when the provider is the same, so a change to another setting does not rebuild
  // the key field while someone is typing in it.
  if (card_ && kind == cardFor_) return;
  if (card_) {
    // It may be what is being clicked: it goes once the event loop runs.
    card_->hide();
    card_->deleteLater();
  }
  cardFor_ = kind;
  if (kind == QLatin1String("local")) {
    card_ = settingsSection(settingsOnDeviceModelTitle, settingsOnDeviceModelCard());
  } else {
    const AgentCardProvider provider = agentCloudProvider(kind);
    card_ = settingsSection(SettingsCloudProviderCard::sectionTitle(provider),
                            new SettingsCloudProviderCard(settings_, provider));
  }
  // Index 1 is right below the picker. The old card, if any, is still in the layout until it is
  // deleted, but it is hidden and takes no room.
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, card_);
  // The provider asked for became the stored one: its own card says it all.
  if (requestedCard_ && requestedFor_ == kind) {
    requestedCard_->hide();
    requestedCard_->deleteLater();
    // Cleared at once, so that a later request builds a new card instead of reusing one that is
    // waiting to be deleted.
    requestedCard_ = nullptr;
    requestedFor_.clear();
  }
}

// Shows the card of the given provider without changing the stored choice. If that provider is the
// stored one, its card is already there and only the focus moves. Names that are not known count
// as Gemini, as in the store.
void SettingsAgentTab::showProviderCard(const QString& provider) {
  const QString kind = agentCardKind(provider);
  if (kind == QLatin1String("local")) return;
  SettingsSectionCard* shown = card_;
  if (kind != cardFor_) {
    // A second request for the same provider reuses its card; a different provider replaces it, so
    // there is at most one requested card at a time.
    if (!requestedCard_ || requestedFor_ != kind) {
      if (requestedCard_) requestedCard_->deleteLater();
      const AgentCardProvider cloud = agentCloudProvider(kind);
      auto* content = new QWidget();
      auto* column = new QVBoxLayout(content);
      column->setContentsMargins(0, 0, 0, 0);
      column->setSpacing(10);
      column->addWidget(makeToneLabel(
          SettingsCloudProviderCard::sectionTitle(cloud) +
              QStringLiteral(" is used here by what always writes through it (Flashcards, and quizzes of the "
                             "on-device model); the provider above still answers questions."),
          FontToken::ui10(), Palette::mutedInk(), "requestedCardNote", content, true));
      column->addWidget(new SettingsCloudProviderCard(settings_, cloud));
      requestedCard_ = settingsSection(SettingsCloudProviderCard::sectionTitle(cloud), content);
      requestedCard_->setObjectName(QStringLiteral("requestedProviderCard"));
      requestedFor_ = kind;
      static_cast<QVBoxLayout*>(layout())->addWidget(requestedCard_);
    }
    shown = requestedCard_;
  }
  // The key field takes the keyboard once the tab is laid out and shown.
  const QPointer<SettingsSectionCard> target(shown);
  QTimer::singleShot(0, this, [target] {
    if (!target) return;
    if (auto* card = target->findChild<SettingsCloudProviderCard*>()) card->keyField()->setFocus(Qt::OtherFocusReason);
  });
}
