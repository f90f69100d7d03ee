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

bool StatusStore::record(StatusEvent event) {
  if (!events_.isEmpty()) {
    const StatusEvent& newest = events_.first();
    if (newest.message == event.message && newest.createdAt.msecsTo(event.createdAt) < duplicateWindow.count()) {
      return false;
    }
  }
  events_.prepend(std::move(event));
  if (events_.size() > historyLimit) events_.resize(historyLimit);
  emit changed();
  return true;
}

void StatusStore::post(const QString& message, const std::optional<QString>& detail) {
  const QString trimmed = message.trimmed();
  if (trimmed.isEmpty()) return;
  StatusEvent event = makeEvent(trimmed, levelFor(trimmed));
  event.detail = detail;
  record(std::move(event));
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

void StatusStore::reportFailure(const QString& message, const std::optional<StatusAction>& action) {
  setCurrentText(message);
  const QString trimmed = message.trimmed();
  if (trimmed.isEmpty()) return;
  StatusEvent event = makeEvent(trimmed, StatusLevel::error);
  event.action = action;
  // A repeat (the same file dropped twice) is shown again, as it is, without a second entry.
  if (!record(event) && events_.first().message == trimmed) {
    events_.first().level = StatusLevel::error;
    events_.first().action = action;
    event = events_.first();
  }
  // Another failure on show is read to its end first.
  if (failureOnShow() && hotkeyToast_->message != trimmed) {
    waitingFailures_.removeIf([&](const StatusEvent& waiting) { return waiting.message == trimmed; });
    waitingFailures_.append(event);
    if (waitingFailures_.size() > waitingFailureLimit) waitingFailures_.removeFirst();
    return;
  }
  showToast(Toast::hotkey, event, failureToastDelay, true);
}

void StatusStore::reportCommandOutcome(const QString& message) {
  if (message.trimmed().startsWith(QLatin1String("Usage:"))) {
    reportFailure(message);
  } else {
    setCurrent(message);
  }
}

void StatusStore::requestAction(const QString& target) {
  if (target.isEmpty()) return;
  // The toast has done its work once its button is pressed: it leaves what it opened in view.
  if (hotkeyToast_ && hotkeyToast_->action && hotkeyToast_->action->target == target) {
    ++hotkeyToastToken_;
    hotkeyToast_.reset();
    emit changed();
    hotkeyToastEnded();
  }
  emit actionRequested(target);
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

void StatusStore::toastOutcome(const std::optional<QUuid>& since) {
  if (events_.isEmpty() || (since && events_.first().id == *since)) return;
  if (hotkeyToast_ && hotkeyToast_->id == events_.first().id) return;
  showToast(Toast::hotkey, events_.first(), setCurrentToastDelay);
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

void StatusStore::showToast(Toast which, const StatusEvent& event, Clock::Duration delay, bool failure) {
  // The failure stays; what came after it is in the status line and the history.
  if (which == Toast::hotkey && failureOnShow() && !failure) return;
  qint64& token = which == Toast::hotkey ? hotkeyToastToken_ : actionToastToken_;
  std::optional<StatusEvent>& field = which == Toast::hotkey ? hotkeyToast_ : actionToast_;
  const qint64 shown = ++token;
  // The same words while their toast is up (one action posting its outcome twice, a status line
  // toasted again) are that toast, held longer: a second one never comes in over the first.
  const bool repeated = field && field->message == event.message;
  const QUuid id = repeated ? field->id : event.id;
  field = event;
  field->id = id;
  if (which == Toast::hotkey) failureOnShow_ = failure;
  emit changed();
  // A newer showing raises the token, so this clear then does nothing: no cancelling needed.
  clock_.schedule(delay, this, [this, which, shown] {
    qint64& current = which == Toast::hotkey ? hotkeyToastToken_ : actionToastToken_;
    std::optional<StatusEvent>& toast = which == Toast::hotkey ? hotkeyToast_ : actionToast_;
    if (current != shown || !toast) return;
    toast.reset();
    emit changed();
    if (which == Toast::hotkey) hotkeyToastEnded();
  });
}

void StatusStore::hotkeyToastEnded() {
  failureOnShow_ = false;
  if (waitingFailures_.isEmpty()) return;
  showToast(Toast::hotkey, waitingFailures_.takeFirst(), failureToastDelay, true);
}
