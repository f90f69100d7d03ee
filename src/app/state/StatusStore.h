#pragma once

#include "base/Clock.h"
#include "base/Store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>
#include <utility>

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

// What a failure says: the whole sentence, for the status line and the history, and, when that is
// too long for a toast's one line, its point in words short enough to be read there whole.
struct StatusSentence {
  QString whole;
  QString headline;  // empty: the toast shows the whole sentence, shortened in its middle

  StatusSentence(QString sentence = {}, QString point = {}) : whole(std::move(sentence)), headline(std::move(point)) {}
  StatusSentence(const char* sentence) : whole(QString::fromUtf8(sentence)) {}
  // Where only the words are wanted (a log, a list of what was said), the whole sentence.
  operator const QString&() const { return whole; }
};

// One action of a kind whose outcome is said later, such as an open that reads its file in the
// background: the actions of a kind are numbered in the order they began.
struct StatusTicket {
  QString kind;
  quint64 number = 0;

  bool operator==(const StatusTicket&) const = default;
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
  std::optional<QString> headline;     // what a toast shows of a message too long for its line
  std::optional<StatusTicket> ticket;  // the action it tells of, when that is one of a kind

  bool operator==(const StatusEvent&) const = default;
};

// The one status channel: the status line, its history (newest first, at most 200) and the
// two short-lived toasts. Nothing of it is persisted. Main thread only.
//
// A toast is about what the user did last. It shows the newest outcome at once, never one that
// waited its turn: a newer failure takes a failure's place, and while the toast shows an event of
// the history, a newer event recorded takes its place for the time left. A failure gives way only
// to another failure until the user acts again (noteUserInput): what its own action says after it,
// or what the program does on its own meanwhile, leaves it on show. An action of a kind
// (beginAction) supersedes the one of its kind before: that one's toast goes as the new one
// begins, and what it reports afterwards goes to the history only.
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
  // The usual way to report: the status line, then the history. From an action that was
  // superseded, the history only.
  void setCurrent(const QString& message, const std::optional<QString>& detail = std::nullopt,
                  const std::optional<StatusTicket>& ticket = std::nullopt);
  // Reports and shows the newest event as the hotkey toast for 5 s.
  void setCurrentWithToast(const QString& message, const std::optional<StatusTicket>& ticket = std::nullopt);
  // A failure the user caused, shown where they look: the status line, the history at the error
  // level whatever the words, and the toast for 8 s (its headline where the whole would be cut),
  // with a button when `action` is given. A repeat within 0.75 s is not recorded again but is
  // shown again. Until the user acts again, only another failure takes its toast.
  void reportFailure(const StatusSentence& sentence, const std::optional<StatusAction>& action = std::nullopt,
                     const std::optional<StatusTicket>& ticket = std::nullopt);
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
  // Replaces the newest event's detail; a visible detail shows that event as the action toast for
  // 4 s, and a hotkey toast of an older event gives way to it.
  void attachDetailToLatest(const std::optional<QString>& detail);

  // A new action of the kind begins. The toast of the one before goes, and what that one reports
  // from now on goes to the history only. Actions of a kind begun in one go (the files of one
  // drop, the targets of one launch) are one action and share a ticket.
  StatusTicket beginAction(const QString& kind);
  // Whether no action of its kind began after the ticket's.
  bool isCurrent(const StatusTicket& ticket) const;
  // The user pressed a key or a button: what follows is about a newer action, and may take the
  // place of a failure on show.
  void noteUserInput() { inputSinceFailure_ = true; }

  std::optional<StatusEvent> latestEvent() const;

  // The level a text gets: "error", "failed", "invalid" -> error; "warning", "warn" -> warning.
  static StatusLevel levelFor(const QString& trimmedMessage);

 signals:
  void actionRequested(const QString& target);

 private:
  // Records the event unless it repeats the newest within the duplicate window; false then. A
  // toast showing an older event of the history shows this one for the time it has left.
  bool record(StatusEvent event, bool follow = true);
  // The status line (unless the ticket's action was superseded), then the history.
  void report(const QString& message, const std::optional<QString>& detail, const std::optional<StatusTicket>& ticket,
              bool follow);
  enum class Toast { hotkey, action };
  void showToast(Toast which, const StatusEvent& event, Clock::Duration delay, bool failure = false);
  // A failure's toast is on show.
  bool failureOnShow() const { return hotkeyToast_ && failureOnShow_; }
  // Whether an outcome of this action is only for the history now.
  bool superseded(const std::optional<StatusTicket>& ticket) const { return ticket && !isCurrent(*ticket); }
  // What lasts only for this turn of the event loop: the actions begun in it.
  void markTurn();
  // A failure's toast is on show and the user has not acted since: nothing but a failure takes it.
  bool failureHolds() const { return failureOnShow() && !inputSinceFailure_; }
  StatusEvent makeEvent(const QString& trimmed, StatusLevel level) const;

  Clock& clock_;
  QString current_ = QStringLiteral("Ready");
  QList<StatusEvent> events_;
  std::optional<StatusEvent> hotkeyToast_;
  std::optional<StatusEvent> actionToast_;
  qint64 hotkeyToastToken_ = 0;
  qint64 actionToastToken_ = 0;
  bool failureOnShow_ = false;
  // The hotkey toast shows an event of the history (not a key's own word, which is in none).
  bool toastFollowsHistory_ = false;
  QHash<QString, quint64> lastActions_;
  QSet<QString> kindsBegunThisTurn_;
  bool turnMarked_ = false;
  bool inputSinceFailure_ = true;
};
