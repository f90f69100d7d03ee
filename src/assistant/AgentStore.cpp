/*
 * Holds the writes to the assistant's state that need more than a plain assignment. Messages and
 * steps emit changed() directly after the edit, while the action log is trimmed first.
 */
#include "assistant/AgentStore.h"

#include <algorithm>
#include <utility>

void AgentStore::setMessages(QList<AgentMessage> value) {
  messages_ = std::move(value);
  emit changed();
}

void AgentStore::appendMessage(AgentMessage message) {
  messages_.append(std::move(message));
  emit changed();
}

void AgentStore::updateLastMessage(const std::function<void(AgentMessage&)>& change) {
  if (messages_.isEmpty() || !change) return;
  // The callback edits the stored message itself; listeners hear of it once, after it returns.
  change(messages_.last());
  emit changed();
}

bool AgentStore::updateMessage(const QUuid& id, const std::function<void(AgentMessage&)>& change) {
  const auto message =
      std::find_if(messages_.begin(), messages_.end(), [&id](const AgentMessage& each) { return each.id == id; });
  // An unknown id or an empty callback returns false without a signal.
  if (message == messages_.end() || !change) return false;
  change(*message);
  emit changed();
  return true;
}

void AgentStore::setShowWalkthroughSteps(QList<AgentWalkthroughStep> value) {
  showWalkthroughSteps_ = std::move(value);
  emit changed();
}

void AgentStore::setBeatActionLog(QList<AgentBeatActionLogEntry> value) {
  // Drops from the front, where the oldest are: 45 entries lose the first 5.
  if (value.size() > beatActionLogLimit) value.remove(0, value.size() - beatActionLogLimit);
  assign(beatActionLog_, std::move(value));
}

void AgentStore::appendBeatAction(const AgentBeatActionLogEntry& entry) {
  QList<AgentBeatActionLogEntry> log = beatActionLog_;
  log.append(entry);
  setBeatActionLog(std::move(log));
}
