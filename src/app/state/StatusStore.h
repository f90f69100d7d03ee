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

// One message of the status channel. Everything but `icon` is fixed once made.
struct StatusEvent {
  QUuid id;
  QString message;  // already trimmed
  StatusLevel level = StatusLevel::info;
  QDateTime createdAt;  // wall clock
  std::optional<QString> detail;  // usually a path the action wrote; kept exactly as given
  std::optional<QString> icon;    // symbol name, only on hotkey toasts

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
  // Toasts what the caller's action posted after `since`, or else the fallback (not recorded).
  void toastLatestEvent(const std::optional<QUuid>& since, const QString& fallback);
  // A toast that is never recorded in the history.
  void showHotkeyToast(const QString& message, const std::optional<QString>& icon, Clock::Duration duration);
  // Replaces the newest event's detail; a visible detail shows that event as the action toast for 4 s.
  void attachDetailToLatest(const std::optional<QString>& detail);

  std::optional<StatusEvent> latestEvent() const;

  // The level a text gets: "error", "failed", "invalid" -> error; "warning", "warn" -> warning.
  static StatusLevel levelFor(const QString& trimmedMessage);

 private:
  enum class Toast { hotkey, action };
  void showToast(Toast which, const StatusEvent& event, Clock::Duration delay);
  StatusEvent makeEvent(const QString& trimmed, StatusLevel level) const;

  Clock& clock_;
  QString current_ = QStringLiteral("Ready");
  QList<StatusEvent> events_;
  std::optional<StatusEvent> hotkeyToast_;
  std::optional<StatusEvent> actionToast_;
  qint64 hotkeyToastToken_ = 0;
  qint64 actionToastToken_ = 0;
};
