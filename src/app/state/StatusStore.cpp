#include "app/state/StatusStore.h"

QString statusLevelText(StatusLevel level) {
  switch (level) {
    case StatusLevel::info: return QStringLiteral("info");
    case StatusLevel::warning: return QStringLiteral("warning");
    case StatusLevel::error: return QStringLiteral("error");
  }
  return QStringLiteral("info");
}

StatusStore::StatusStore(Clock& clock, QObject* parent) : Store(parent), clock_(clock) {}

void StatusStore::setCurrentText(const QString& message) { assign(current_, message); }

StatusLevel StatusStore::levelFor(const QString& trimmedMessage) {
  const QString lower = trimmedMessage.toLower();
  for (const char* word : {"error", "failed", "invalid"}) {
    if (lower.contains(QLatin1String(word))) return StatusLevel::error;
  }
  for (const char* word : {"warning", "warn"}) {
    if (lower.contains(QLatin1String(word))) return StatusLevel::warning;
  }
  return StatusLevel::info;
}

StatusEvent StatusStore::makeEvent(const QString& trimmed, StatusLevel level) const {
  StatusEvent event;
  event.id = QUuid::createUuid();
  event.message = trimmed;
  event.level = level;
  event.createdAt = clock_.wallNow();
  return event;
}

void StatusStore::post(const QString& message, const std::optional<QString>& detail) {
  const QString trimmed = message.trimmed();
  if (trimmed.isEmpty()) return;
  const QDateTime now = clock_.wallNow();
  if (!events_.isEmpty()) {
    const StatusEvent& newest = events_.first();
    if (newest.message == trimmed && newest.createdAt.msecsTo(now) < duplicateWindow.count()) return;
  }
  StatusEvent event = makeEvent(trimmed, levelFor(trimmed));
  event.createdAt = now;
  event.detail = detail;
  events_.prepend(std::move(event));
  if (events_.size() > historyLimit) events_.resize(historyLimit);
  emit changed();
}

void StatusStore::setCurrent(const QString& message, const std::optional<QString>& detail) {
  setCurrentText(message);
  post(message, detail);
}

void StatusStore::setCurrentWithToast(const QString& message) {
  setCurrentText(message);
  post(message);
  if (events_.isEmpty()) return;
  showToast(Toast::hotkey, events_.first(), setCurrentToastDelay);
}

void StatusStore::toastLatestEvent(const std::optional<QUuid>& since, const QString& fallback) {
  if (!events_.isEmpty() && (!since || events_.first().id != *since)) {
    showToast(Toast::hotkey, events_.first(), latestEventToastDelay);
    return;
  }
  const QString trimmed = fallback.trimmed();
  if (trimmed.isEmpty()) return;
  showToast(Toast::hotkey, makeEvent(trimmed, StatusLevel::info), latestEventToastDelay);
}

void StatusStore::showHotkeyToast(const QString& message, const std::optional<QString>& icon,
                                  Clock::Duration duration) {
  const QString trimmed = message.trimmed();
  if (trimmed.isEmpty()) return;
  StatusEvent event = makeEvent(trimmed, StatusLevel::info);
  event.icon = icon;
  showToast(Toast::hotkey, event, duration);
}

void StatusStore::attachDetailToLatest(const std::optional<QString>& detail) {
  if (events_.isEmpty()) return;
  StatusEvent& newest = events_.first();
  newest.detail = detail;
  newest.icon.reset();
  emit changed();
  if (detail && !detail->trimmed().isEmpty()) showToast(Toast::action, newest, actionToastDelay);
}

std::optional<StatusEvent> StatusStore::latestEvent() const {
  if (events_.isEmpty()) return std::nullopt;
  return events_.first();
}

void StatusStore::showToast(Toast which, const StatusEvent& event, Clock::Duration delay) {
  qint64& token = which == Toast::hotkey ? hotkeyToastToken_ : actionToastToken_;
  std::optional<StatusEvent>& field = which == Toast::hotkey ? hotkeyToast_ : actionToast_;
  const qint64 shown = ++token;
  field = event;
  emit changed();
  // A newer showing raises the token, so this clear then does nothing: no cancelling needed.
  clock_.schedule(delay, this, [this, which, shown] {
    qint64& current = which == Toast::hotkey ? hotkeyToastToken_ : actionToastToken_;
    std::optional<StatusEvent>& toast = which == Toast::hotkey ? hotkeyToast_ : actionToast_;
    if (current != shown || !toast) return;
    toast.reset();
    emit changed();
  });
}
