#include "app/AppState.h"

#include "ai/AgentClient.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/KeymapRegistry.h"
#include "persistence/SettingsStore.h"

#include <QPointer>

// The settings window's actions. Its controls write the settings store at once; only a save puts
// the values in the settings file, and a window that goes away without one (Cancel, its close
// button, Escape, the gear's second click, another modal in its place) reloads the store from the
// file, so what was never saved stops being in effect there and then.

void AppState::openSettings() {
  // Shown already (its menu key pressed again): the edits in it stay.
  if (ui->activeModal() != ActiveModal::settings) settings->load();
  ui->setActiveModal(ActiveModal::settings);
  statusStore->setCurrent(QStringLiteral("Settings"));
}

void AppState::openSettingsAt(const QString& target) {
  requestedSettingsCard_ = SettingsCardTarget::parse(target);
  openSettings();
  if (requestedSettingsCard_) emit settingsCardRequested();
}

std::optional<SettingsCardTarget> AppState::takeRequestedSettingsCard() {
  return std::exchange(requestedSettingsCard_, std::nullopt);
}

void AppState::runStatusAction(const QString& target) {
  if (SettingsCardTarget::parse(target)) openSettingsAt(target);
}

ProviderNeed AppState::assistantProviderNeed() const {
  // A reply provider put in place of the configured one (a test's, a fake) needs no key here.
  if (threadReplyProvider_) return {QStringLiteral("local"), true};
  return ProviderNeed::of(AgentClient::providerConfig());
}

ProviderNeed AppState::flashcardProviderNeed() const { return ProviderNeed::gemini(settings->effectiveGeminiKey()); }

bool AppState::reportUnmetProviderNeed(const ProviderNeed& need, const QString& feature, bool plural) {
  if (need.ready()) return false;
  statusStore->reportFailure(need.sentence(feature, plural),
                             StatusAction{QStringLiteral("Open Settings"), need.settingsTarget()});
  return true;
}

bool AppState::saveSettings() {
  const Result<void> saved = settings->save();
  if (!saved) {
    settings->setStatus(QStringLiteral("Save failed: ") + saved.error().message);
    statusStore->reportFailure(QStringLiteral("Settings save failed"));
    return false;
  }
  settingsSavedWhileShown_ = settingsWindowShown_;
  statusStore->setCurrent(QStringLiteral("Settings saved"));
  // New keys or voices may need the service and the embedding; the save does not wait for them.
  startWarmUps();
  return true;
}

void AppState::closeSettingsModal() {
  if (ui->activeModal() != ActiveModal::settings) return;
  ui->setActiveModal(std::nullopt);
  statusStore->setCurrent(QStringLiteral("Closed settings"));
}

void AppState::setUpSettingsWindow() {
  const QPointer<UIStore> store(ui.get());
  const QPointer<AppState> weak(this);
  const auto shown = [store] { return store && store->activeModal() == ActiveModal::settings; };
  // No bindings: while the window is up, the keys of every scope below it stay quiet. The default
  // key map brings the same scope and takes this one's place when it is installed.
  const KeymapRegistry::ScopeToken scope =
      keymap->registerScope(QStringLiteral("settingsModal"), 300, false, true, shown, {});
  dropSettingsKeyScope_ = [this, scope] { keymap->unregister(scope); };
  // Escape closes it; the window's surfaces take this one's place when they are installed.
  const KeymapRegistry::ScopeToken surface = keymap->registerSurface(QStringLiteral("settingsModal"), shown, [weak] {
    if (weak) weak->closeSettingsModal();
  });
  dropSettingsSurface_ = [this, surface] { keymap->unregister(surface); };
  connect(ui.get(), &UIStore::changed, this, &AppState::followSettingsWindow);
}

void AppState::followSettingsWindow() {
  const bool shown = ui->activeModal() == ActiveModal::settings;
  if (shown == settingsWindowShown_) return;
  settingsWindowShown_ = shown;
  if (!shown && !settingsSavedWhileShown_) settings->load();
  settingsSavedWhileShown_ = false;
}
