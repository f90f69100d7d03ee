#pragma once

#include "base/Clock.h"
#include "base/Store.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

enum class StatusLevel { info, warning, error };

// "info", "warning" or "error".
QString statusLevelText(StatusLevel level);

// What a failure's toast offers to do about it, such as opening Settings at the card that fixes
// it: the button's label and the target the application state runs ("settings:agent:gemini").
struct StatusAction {
  QString label;
  QString target;

  bool operator==(const StatusAction&) const = default;
};

// One message of the status channel. Everything but `icon` is fixed once made.
struct StatusEvent {
  QUuid id;
  QString message;  // already trimmed
  StatusLevel level = StatusLevel::info;
  QDateTime createdAt;  // wall clock
  std::optional<QString> detail;  // usually a path the action wrote; kept exactly as given
  std::optional<QString> icon;    // symbol name, only on hotkey toasts
  std::optional<StatusAction> action;  // only on failures that say what would fix them

  bool operator==(const StatusEvent&) const = default;
};

// The one status channel: the status line, its history (newest first, at most 200) and the
// two short-lived toasts. Nothing of it is persisted. Main thread only.
class StatusStore : public Store {
  Q_OBJECT
 public:
  static constexpr int historyLimit = 200;
  static constexpr std::chrono::milliseconds duplicateWindow{750};
  static constexpr std::chrono::milliseconds setCurrentToastDelay{5000};
  static constexpr std::chrono::milliseconds latestEventToastDelay{1550};
  static constexpr std::chrono::milliseconds actionToastDelay{4000};
  // A failure the user caused stays up long enough to read a sentence that names a file.
  static constexpr std::chrono::milliseconds failureToastDelay{8000};
  static constexpr int waitingFailureLimit = 3;

  explicit StatusStore(Clock& clock = Clock::shared(), QObject* parent = nullptr);

  const QString& current() const { return current_; }
  const QList<StatusEvent>& events() const { return events_; }
  const std::optional<StatusEvent>& hotkeyToast() const { return hotkeyToast_; }
  const std::optional<StatusEvent>& actionToast() const { return actionToast_; }
  qint64 hotkeyToastToken() const { return hotkeyToastToken_; }
  qint64 actionToastToken() const { return actionToastToken_; }

  // Sets the status line without recording anything in the history.
  void setCurrentText(const QString& message);

  // Records one event (trimmed; empty texts and a repeat of the newest within 0.75 s are dropped).
  void post(const QString& message, const std::optional<QString>& detail = std::nullopt);
  // The usual way to report: the status line, then the history.
  void setCurrent(const QString& message, const std::optional<QString>& detail = std::nullopt);
  // Reports and shows the newest event as the hotkey toast for 5 s.
  void setCurrentWithToast(const QString& message);
  // A failure the user caused, shown where they look: the status line, the history at the error
  // level whatever the words, and the toast for 8 s, with a button when `action` is given. A
  // repeat within 0.75 s is not recorded again but is shown again. While a failure's toast is on
  // show no other toast takes its place: a later failure waits for its turn (at most
  // waitingFailureLimit of them, the oldest given up first), anything else is left to the status
  // line and the history.
  void reportFailure(const QString& message, const std::optional<StatusAction>& action = std::nullopt);
  // What a typed command says of itself: a usage sentence ("Usage: :quiz …", the command could not
  // run as written) is a failure, shown as reportFailure shows one; anything else goes to the
  // status line as setCurrent puts it.
  void reportCommandOutcome(const QString& message);
  // A toast's action button was pressed: whoever runs the targets hears of it.
  void requestAction(const QString& target);
  // Toasts what the caller's action posted after `since`, or else the fallback (not recorded).
  void toastLatestEvent(const std::optional<QUuid>& since, const QString& fallback);
  // Shows what an action posted after `since` (the newest event then) as the hotkey toast for
  // 5 s, for actions whose window gives no other sign, such as a command typed in the omnibar,
  // which closes as it runs. Nothing when the action posted nothing or its toast is on show.
  void toastOutcome(const std::optional<QUuid>& since);
  // A toast that is never recorded in the history.
  void showHotkeyToast(const QString& message, const std::optional<QString>& icon, Clock::Duration duration);
  // Replaces the newest event's detail; a visible detail shows that event as the action toast for 4 s.
  void attachDetailToLatest(const std::optional<QString>& detail);

  std::optional<StatusEvent> latestEvent() const;

  // The level a text gets: "error", "failed", "invalid" -> error; "warning", "warn" -> warning.
  static StatusLevel levelFor(const QString& trimmedMessage);

 signals:
  void actionRequested(const QString& target);

 private:
  // Records the event unless it repeats the newest within the duplicate window; false then.
  bool record(StatusEvent event);
  enum class Toast { hotkey, action };
  void showToast(Toast which, const StatusEvent& event, Clock::Duration delay, bool failure = false);
  // A failure's toast is on show, so that nothing but a failure's repeat may replace it now.
  bool failureOnShow() const { return hotkeyToast_ && failureOnShow_; }
  // The toast went (its time was up, or its button was pressed): the next waiting failure shows.
  void hotkeyToastEnded();
  StatusEvent makeEvent(const QString& trimmed, StatusLevel level) const;

  Clock& clock_;
  QString current_ = QStringLiteral("Ready");
  QList<StatusEvent> events_;
  std::optional<StatusEvent> hotkeyToast_;
  std::optional<StatusEvent> actionToast_;
  qint64 hotkeyToastToken_ = 0;
  qint64 actionToastToken_ = 0;
  bool failureOnShow_ = false;
  QList<StatusEvent> waitingFailures_;
};
