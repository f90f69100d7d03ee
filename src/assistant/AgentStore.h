#pragma once

#include "app/state/ReadingLocation.h"
#include "assistant/records/AgentBeatActionLogEntry.h"
#include "assistant/records/AgentMessage.h"
#include "assistant/records/AgentWalkthroughStep.h"
#include "base/Store.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

// The assistant's shared state: the conversation of this process, the turn in flight, voice
// mode, the marks the assistant leaves on the document, show mode with its action log, and the
// reply area. One instance, made by the application state and kept for the process; nothing in
// it is saved. It holds state only: the behaviour that changes each field lives with its owner.
// Main thread only.
class AgentStore : public Store {
  Q_OBJECT
 public:
  // The show-mode action log keeps this many entries, the newest.
  static constexpr qsizetype beatActionLogLimit = 40;

  explicit AgentStore(QObject* parent = nullptr) : Store(parent) {}

  // The conversation, oldest first. Messages and steps have no equality, so replacing either list
  // always announces a change.
  const QList<AgentMessage>& messages() const { return messages_; }
  void setMessages(QList<AgentMessage> value);
  void appendMessage(AgentMessage message);
  // Changes the newest message in place, as one change; nothing without a message.
  void updateLastMessage(const std::function<void(AgentMessage&)>& change);
  // Changes the message with this id in place, as one change; false, changing nothing, when the
  // conversation no longer holds it.
  bool updateMessage(const QUuid& id, const std::function<void(AgentMessage&)>& change);

  // An assistant turn is in flight.
  bool thinking() const { return thinking_; }
  void setThinking(bool value) { assign(thinking_, value); }
  // Plain: the turns still running. Turns may overlap; thinking stays on until the last one ends.
  int turnsInFlight = 0;
  // One line on the work in progress; empty when idle.
  const QString& toolActivity() const { return toolActivity_; }
  void setToolActivity(const QString& value) { assign(toolActivity_, value); }

  // Voice mode: questions are spoken and replies read aloud.
  bool voiceModeEnabled() const { return voiceModeEnabled_; }
  void setVoiceModeEnabled(bool value) { assign(voiceModeEnabled_, value); }
  // The microphone listens for a spoken question.
  bool voiceListening() const { return voiceListening_; }
  void setVoiceListening(bool value) { assign(voiceListening_, value); }
  const QString& voiceTranscript() const { return voiceTranscript_; }
  void setVoiceTranscript(const QString& value) { assign(voiceTranscript_, value); }
  const QString& voiceStatus() const { return voiceStatus_; }
  void setVoiceStatus(const QString& value) { assign(voiceStatus_, value); }
  const QString& voiceError() const { return voiceError_; }
  void setVoiceError(const QString& value) { assign(voiceError_, value); }
  // The last transcript submitted as a question.
  const QString& voiceSubmittedTranscript() const { return voiceSubmittedTranscript_; }
  void setVoiceSubmittedTranscript(const QString& value) { assign(voiceSubmittedTranscript_, value); }

  // Passages highlighted in the document on the assistant's behalf.
  const QStringList& activeHighlights() const { return activeHighlights_; }
  void setActiveHighlights(const QStringList& value) { assign(activeHighlights_, value); }
  // Where the assistant has taken the reader ("Page 4").
  const std::optional<QString>& navigationBanner() const { return navigationBanner_; }
  void setNavigationBanner(const std::optional<QString>& value) { assign(navigationBanner_, value); }
  // Where the reader was before the assistant first moved the view.
  const std::optional<ReadingLocation>& visualReturnLocation() const { return visualReturnLocation_; }
  void setVisualReturnLocation(const std::optional<ReadingLocation>& value) { assign(visualReturnLocation_, value); }
  // The label of the quick source highlight.
  const std::optional<QString>& reflexSourceLabel() const { return reflexSourceLabel_; }
  void setReflexSourceLabel(const std::optional<QString>& value) { assign(reflexSourceLabel_, value); }

  // Show mode: a walkthrough is presented, one step at a time.
  bool showModeEnabled() const { return showModeEnabled_; }
  void setShowModeEnabled(bool value) { assign(showModeEnabled_, value); }
  const QList<AgentWalkthroughStep>& showWalkthroughSteps() const { return showWalkthroughSteps_; }
  void setShowWalkthroughSteps(QList<AgentWalkthroughStep> value);
  // 0-based index of the step shown.
  qint64 showWalkthroughIndex() const { return showWalkthroughIndex_; }
  void setShowWalkthroughIndex(qint64 value) { assign(showWalkthroughIndex_, value); }

  // The reply area is shown, and pinned open.
  bool liveResponseVisible() const { return liveResponseVisible_; }
  void setLiveResponseVisible(bool value) { assign(liveResponseVisible_, value); }
  bool liveResponsePinned() const { return liveResponsePinned_; }
  void setLiveResponsePinned(bool value) { assign(liveResponsePinned_, value); }
  // The callout of a reply waiting to be shown.
  const std::optional<QString>& pendingCallout() const { return pendingCallout_; }
  void setPendingCallout(const std::optional<QString>& value) { assign(pendingCallout_, value); }
  // The question the assistant is working on.
  const std::optional<QString>& currentQuery() const { return currentQuery_; }
  void setCurrentQuery(const std::optional<QString>& value) { assign(currentQuery_, value); }
  bool presentationLockEnabled() const { return presentationLockEnabled_; }
  void setPresentationLockEnabled(bool value) { assign(presentationLockEnabled_, value); }

  // What show mode did, oldest first: only the newest beatActionLogLimit entries are kept,
  // however the log is written.
  const QList<AgentBeatActionLogEntry>& beatActionLog() const { return beatActionLog_; }
  void setBeatActionLog(QList<AgentBeatActionLogEntry> value);
  void appendBeatAction(const AgentBeatActionLogEntry& entry);

  // The 1-based page the latest reply suggests jumping to.
  const std::optional<qint64>& suggestedJumpPage() const { return suggestedJumpPage_; }
  void setSuggestedJumpPage(const std::optional<qint64>& value) { assign(suggestedJumpPage_, value); }

 private:
  QList<AgentMessage> messages_;
  bool thinking_ = false;
  QString toolActivity_;
  bool voiceModeEnabled_ = false;
  bool voiceListening_ = false;
  QString voiceTranscript_;
  QString voiceStatus_;
  QString voiceError_;
  QString voiceSubmittedTranscript_;
  QStringList activeHighlights_;
  std::optional<QString> navigationBanner_;
  std::optional<ReadingLocation> visualReturnLocation_;
  std::optional<QString> reflexSourceLabel_;
  bool showModeEnabled_ = false;
  QList<AgentWalkthroughStep> showWalkthroughSteps_;
  qint64 showWalkthroughIndex_ = 0;
  bool liveResponseVisible_ = false;
  bool liveResponsePinned_ = false;
  std::optional<QString> pendingCallout_;
  std::optional<QString> currentQuery_;
  bool presentationLockEnabled_ = false;
  QList<AgentBeatActionLogEntry> beatActionLog_;
  std::optional<qint64> suggestedJumpPage_;
};
