/*
 * Moves each text from pending_ through active_ to completed_, with one text active at a time. An
 * empty active_ means idle, which works because blank texts are refused. completedOrder_ lists the
 * keys of completed_ by age, so the two must change together.
 */
#include "live_core/VeskTranslationQueue.h"

#include <algorithm>

VeskTranslationQueue::VeskTranslationQueue(int historyLimit) : historyLimit_(std::max(historyLimit, 0)) {}

bool VeskTranslationQueue::request(const QString& text, bool force) {
  const QString key = text.trimmed();
  if (key.isEmpty()) return false;
  if (force) {
    // Were the key left in completedOrder_, the next completion would list it twice, and dropping
    // the older entry would delete the new translation.
    completed_.remove(key);
    completedOrder_.removeAll(key);
  }
  if (key == active_ || pending_.contains(key) || completed_.contains(key)) return false;
  pending_.append(key);
  if (active_.isEmpty()) advance();
  return true;
}

void VeskTranslationQueue::complete(const QString& translation) {
  if (active_.isEmpty()) return;
  completed_.insert(active_, translation);
  completedOrder_.append(active_);
  // With a limit of 2, a third completion gives an excess of 1; with 0, the translation just added
  // goes at once. A negative excess skips the loop.
  const qsizetype excess = completedOrder_.size() - historyLimit_;
  for (qsizetype i = 0; i < excess; ++i) completed_.remove(completedOrder_.takeFirst());
  advance();
}

void VeskTranslationQueue::fail() {
  if (active_.isEmpty()) return;
  advance();
}

void VeskTranslationQueue::reset() {
  active_.clear();
  pending_.clear();
  completed_.clear();
  completedOrder_.clear();
}

std::optional<QString> VeskTranslationQueue::translation(const QString& text) const {
  const auto kept = completed_.constFind(text.trimmed());
  if (kept == completed_.cend()) return std::nullopt;
  return *kept;
}

VeskTranslationQueue::RowState VeskTranslationQueue::state(const QString& text, bool isFinishedUtterance) const {
  const QString key = text.trimmed();
  if (const auto kept = completed_.constFind(key); kept != completed_.cend()) return RowState::translated(*kept);
  // While idle, a blank key would equal the empty active_ and wrongly read as translating.
  if (!active_.isEmpty() && key == active_) return RowState::translating();
  if (pending_.contains(key)) return RowState::queued();
  return isFinishedUtterance ? RowState::stalled() : RowState::awaitingUtteranceEnd();
}

void VeskTranslationQueue::advance() { active_ = pending_.isEmpty() ? QString() : pending_.takeFirst(); }
