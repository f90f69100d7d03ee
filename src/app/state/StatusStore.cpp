#include "app/state/StatusStore.h"

#include <QMetaObject>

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

bool StatusStore::record(StatusEvent event, bool follow) {
  if (!events_.isEmpty()) {
    const StatusEvent& newest = events_.first();
    if (newest.message == event.message && newest.createdAt.msecsTo(event.createdAt) < duplicateWindow.count()) {
      return false;
    }
  }
  events_.prepend(std::move(event));
  if (events_.size() > historyLimit) events_.resize(historyLimit);
  // The toast tells of what happened last: the newer event takes the place of the older for the
  // time the toast has left, as the same toast (it is not one more coming in).
  if (follow && hotkeyToast_ && toastFollowsHistory_ && !failureHolds()) {
    const QUuid shown = hotkeyToast_->id;
    hotkeyToast_ = events_.first();
    hotkeyToast_->id = shown;
    failureOnShow_ = false;
  }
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

void StatusStore::setCurrent(const QString& message, const std::optional<QString>& detail,
                             const std::optional<StatusTicket>& ticket) {
  report(message, detail, ticket, true);
}

void StatusStore::report(const QString& message, const std::optional<QString>& detail,
                         const std::optional<StatusTicket>& ticket, bool follow) {
  // From an action the user has moved on from: told of in the history alone.
  const bool forTheScreen = !superseded(ticket);
  if (forTheScreen) setCurrentText(message);
  const QString trimmed = message.trimmed();
  if (trimmed.isEmpty()) return;
  StatusEvent event = makeEvent(trimmed, levelFor(trimmed));
  event.detail = detail;
  event.ticket = ticket;
  record(std::move(event), forTheScreen && follow);
}

void StatusStore::setCurrentWithToast(const QString& message, const std::optional<StatusTicket>& ticket) {
  const bool forTheScreen = !superseded(ticket);
  report(message, std::nullopt, ticket, false);
  if (!forTheScreen || events_.isEmpty()) return;
  showToast(Toast::hotkey, events_.first(), setCurrentToastDelay);
}

void StatusStore::reportFailure(const StatusSentence& sentence, const std::optional<StatusAction>& action,
                                const std::optional<StatusTicket>& ticket) {
  const QString trimmed = sentence.whole.trimmed();
  const QString headline = sentence.headline.trimmed();
  StatusEvent event = makeEvent(trimmed, StatusLevel::error);
  event.action = action;
  if (!headline.isEmpty() && headline != trimmed) event.headline = headline;
  event.ticket = ticket;
  if (superseded(ticket)) {
    if (!trimmed.isEmpty()) record(std::move(event), false);
    return;
  }
  setCurrentText(sentence.whole);
  if (trimmed.isEmpty()) return;
  // A repeat (the same file dropped twice) is shown again, as it is, without a second entry.
  if (!record(event, false) && events_.first().message == trimmed) {
    StatusEvent& newest = events_.first();
    newest.level = StatusLevel::error;
    newest.action = action;
    newest.headline = event.headline;
    newest.ticket = ticket;
    event = newest;
  }
  showToast(Toast::hotkey, event, failureToastDelay, true);
  inputSinceFailure_ = false;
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
    failureOnShow_ = false;
    emit changed();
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
  if (!detail || detail->trimmed().isEmpty()) return;
  // The newest event shows, with its button: a hotkey toast of the history, which would hide it,
  // gives way (a failure only once the user has acted since).
  if (hotkeyToast_ && toastFollowsHistory_ && !failureHolds()) {
    ++hotkeyToastToken_;
    hotkeyToast_.reset();
    failureOnShow_ = false;
  }
  showToast(Toast::action, newest, actionToastDelay);
}

StatusTicket StatusStore::beginAction(const QString& kind) {
  quint64& last = lastActions_[kind];
  if (!kindsBegunThisTurn_.contains(kind)) {
    ++last;
    markTurn();
    kindsBegunThisTurn_.insert(kind);
  }
  const StatusTicket ticket{kind, last};
  // The toast of the action before is about what the user has moved on from.
  const auto earlier = [&](const std::optional<StatusEvent>& toast) {
    return toast && toast->ticket && toast->ticket->kind == kind && toast->ticket->number < last;
  };
  const bool hotkey = earlier(hotkeyToast_);
  const bool action = earlier(actionToast_);
  if (hotkey) {
    ++hotkeyToastToken_;
    hotkeyToast_.reset();
    failureOnShow_ = false;
  }
  if (action) {
    ++actionToastToken_;
    actionToast_.reset();
  }
  if (hotkey || action) emit changed();
  return ticket;
}

bool StatusStore::isCurrent(const StatusTicket& ticket) const {
  return lastActions_.value(ticket.kind) == ticket.number;
}

void StatusStore::markTurn() {
  if (std::exchange(turnMarked_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        turnMarked_ = false;
        kindsBegunThisTurn_.clear();
      },
      Qt::QueuedConnection);
}

std::optional<StatusEvent> StatusStore::latestEvent() const {
  if (events_.isEmpty()) return std::nullopt;
  return events_.first();
}

void StatusStore::showToast(Toast which, const StatusEvent& event, Clock::Duration delay, bool failure) {
  qint64& token = which == Toast::hotkey ? hotkeyToastToken_ : actionToastToken_;
  std::optional<StatusEvent>& field = which == Toast::hotkey ? hotkeyToast_ : actionToast_;
  // The same words while their toast is up (one action posting its outcome twice, a status line
  // toasted again) are that toast, held longer: a second one never comes in over the first. A
  // failure toasted again as its command's outcome keeps its own longer time.
  const bool repeated = field && field->message == event.message;
  if (which == Toast::hotkey && !failure && (failureHolds() || (repeated && failureOnShow()))) return;
  const bool fromHistory = !events_.isEmpty() && events_.first().id == event.id;
  const qint64 shown = ++token;
  const QUuid id = repeated ? field->id : event.id;
  field = event;
  field->id = id;
  if (which == Toast::hotkey) {
    failureOnShow_ = failure;
    toastFollowsHistory_ = fromHistory;
  }
  emit changed();
  // A newer showing raises the token, so this clear then does nothing: no cancelling needed.
  clock_.schedule(delay, this, [this, which, shown] {
    qint64& current = which == Toast::hotkey ? hotkeyToastToken_ : actionToastToken_;
    std::optional<StatusEvent>& toast = which == Toast::hotkey ? hotkeyToast_ : actionToast_;
    if (current != shown || !toast) return;
    toast.reset();
    if (which == Toast::hotkey) failureOnShow_ = false;
    emit changed();
  });
}
