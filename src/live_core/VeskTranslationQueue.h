#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// Schedules the translation of transcript rows, one text at a time: the owner watches `active`,
// translates it and reports back with complete() or fail(). Rows are known by their text, trimmed;
// finished translations are kept for the `historyLimit` most recent texts. A plain value: its owner
// serialises access.
class VeskTranslationQueue {
 public:
  // What a row shows.
  struct RowState {
    enum class Kind { translated, awaitingUtteranceEnd, queued, translating, stalled };
    Kind kind = Kind::awaitingUtteranceEnd;
    QString text;  // the translation; only for translated

    static RowState translated(const QString& text) { return {Kind::translated, text}; }
    static RowState awaitingUtteranceEnd() { return {Kind::awaitingUtteranceEnd, {}}; }
    static RowState queued() { return {Kind::queued, {}}; }
    static RowState translating() { return {Kind::translating, {}}; }
    static RowState stalled() { return {Kind::stalled, {}}; }

    bool operator==(const RowState& other) const {
      return kind == other.kind && (kind != Kind::translated || text == other.text);
    }
  };

  // A negative limit keeps nothing, as 0 does.
  explicit VeskTranslationQueue(int historyLimit);

  // The text being translated; empty when the queue is idle.
  const QString& active() const { return active_; }
  // Texts waiting, oldest request first.
  const QStringList& pending() const { return pending_; }
  const QHash<QString, QString>& completed() const { return completed_; }
  int historyLimit() const { return historyLimit_; }

  // Queues the text, or starts it at once when the queue is idle; false when it is blank, already
  // active, waiting or translated. A forced request first forgets a kept translation, even when it
  // is then refused because the text is active or waiting.
  bool request(const QString& text, bool force = false);
  // Keeps the translation of the active text, drops the oldest kept ones beyond the limit and
  // starts the next waiting text. Ignored while idle.
  void complete(const QString& translation);
  // Drops the active text without keeping anything and starts the next; it may be requested again.
  void fail();
  // Back to a new queue with the same limit.
  void reset();

  std::optional<QString> translation(const QString& text) const;
  // translated, else translating, else queued; otherwise stalled once the row's utterance has ended
  // and awaitingUtteranceEnd before.
  RowState state(const QString& text, bool isFinishedUtterance) const;

 private:
  void advance();

  QString active_;
  QStringList pending_;
  QHash<QString, QString> completed_;
  QStringList completedOrder_;  // keys of completed_, oldest completion first
  int historyLimit_;
};
