#pragma once

#include "base/Store.h"
#include "base/StoredEnum.h"
#include "live/records/LiveAnnotationDraft.h"
#include "live/records/LiveTranscriptBlock.h"
#include "live/records/LoadedLiveSession.h"
#include "retrieval/LiveSourceSuggestion.h"
#include "retrieval/LiveTranscriptSegment.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// The live mode state that the engine writes and the panels read: the session and its phase,
// the transcript and its blocks, suggestions, insights and intent, the two input toggles and the
// replay of a saved session. One instance for the life of the process, main thread only.
class LiveModeStore : public Store {
  Q_OBJECT
 public:
  enum class Phase { idle, preparing, recording, replay };
  enum class CaptureSource { microphone, systemAudio };

  // Transcript blocks group segment starts within this window of a block's first start.
  static constexpr qint64 transcriptBlockWindowMs = LiveTranscriptBlock::displayWindowMs;

  explicit LiveModeStore(QObject* parent = nullptr);

  Phase phase() const { return phase_; }
  void setPhase(Phase value) { assign(phase_, value); }
  // View flags, written by the panels in answer to the user.
  bool visible() const { return visible_; }
  void setVisible(bool value) { assign(visible_, value); }
  bool expanded() const { return expanded_; }
  void setExpanded(bool value) { assign(expanded_, value); }
  bool reviewPresented() const { return reviewPresented_; }
  void setReviewPresented(bool value) { assign(reviewPresented_, value); }
  bool transcriptHidden() const { return transcriptHidden_; }
  void setTranscriptHidden(bool value) { assign(transcriptHidden_, value); }

  qint64 elapsedMs() const { return elapsedMs_; }
  void setElapsedMs(qint64 value) { assign(elapsedMs_, value); }
  const QString& liveTranscript() const { return liveTranscript_; }
  void setLiveTranscript(const QString& value) { assign(liveTranscript_, value); }
  const QString& livePartialTranscript() const { return livePartialTranscript_; }
  void setLivePartialTranscript(const QString& value) { assign(livePartialTranscript_, value); }
  // Every change of the segments goes through setSegments, which rebuilds the blocks with them.
  const QList<LiveTranscriptSegment>& segments() const { return segments_; }
  void setSegments(const QList<LiveTranscriptSegment>& value);
  const QList<LiveTranscriptBlock>& liveTranscriptBlocks() const { return liveTranscriptBlocks_; }
  const QList<LiveSourceSuggestion>& suggestions() const { return suggestions_; }
  void setSuggestions(const QList<LiveSourceSuggestion>& value) { assign(suggestions_, value); }
  const QString& statusLine() const { return statusLine_; }
  void setStatusLine(const QString& value) { assign(statusLine_, value); }
  std::optional<qint64> modelLoadMs() const { return modelLoadMs_; }
  void setModelLoadMs(std::optional<qint64> value) { assign(modelLoadMs_, value); }
  // Whether the recogniser has been given the open document's language model this session.
  bool documentLanguageModelReady() const { return documentLanguageModelReady_; }
  void setDocumentLanguageModelReady(bool value) { assign(documentLanguageModelReady_, value); }
  bool isStopping() const { return isStopping_; }
  void setIsStopping(bool value) { assign(isStopping_, value); }

  bool microphoneEnabled() const { return microphoneEnabled_; }
  void setMicrophoneEnabled(bool value) { assign(microphoneEnabled_, value); }
  bool systemAudioEnabled() const { return systemAudioEnabled_; }
  void setSystemAudioEnabled(bool value) { assign(systemAudioEnabled_, value); }

  const QString& insightsSummary() const { return insightsSummary_; }
  void setInsightsSummary(const QString& value) { assign(insightsSummary_, value); }
  const QStringList& insightsQuestions() const { return insightsQuestions_; }
  void setInsightsQuestions(const QStringList& value) { assign(insightsQuestions_, value); }
  const QList<LiveAnnotationDraft>& annotationDrafts() const { return annotationDrafts_; }
  void setAnnotationDrafts(const QList<LiveAnnotationDraft>& value) { assign(annotationDrafts_, value); }
  bool insightsUpdating() const { return insightsUpdating_; }
  void setInsightsUpdating(bool value) { assign(insightsUpdating_, value); }
  const QString& insightsStatus() const { return insightsStatus_; }
  void setInsightsStatus(const QString& value) { assign(insightsStatus_, value); }

  const QString& sessionDescription() const { return sessionDescription_; }
  void setSessionDescription(const QString& value) { assign(sessionDescription_, value); }
  const QStringList& sessionGoals() const { return sessionGoals_; }
  void setSessionGoals(const QStringList& value) { assign(sessionGoals_, value); }
  bool intentUpdating() const { return intentUpdating_; }
  void setIntentUpdating(bool value) { assign(intentUpdating_, value); }
  const QString& sourceLabel() const { return sourceLabel_; }
  void setSourceLabel(const QString& value) { assign(sourceLabel_, value); }

  const std::optional<LoadedLiveSession>& replaySession() const { return replaySession_; }
  void setReplaySession(const std::optional<LoadedLiveSession>& value) { assign(replaySession_, value); }
  qint64 replayPositionMs() const { return replayPositionMs_; }
  void setReplayPositionMs(qint64 value) { assign(replayPositionMs_, value); }
  bool replayPlaying() const { return replayPlaying_; }
  void setReplayPlaying(bool value) { assign(replayPlaying_, value); }
  bool replayLoading() const { return replayLoading_; }
  void setReplayLoading(bool value) { assign(replayLoading_, value); }

  // Derived values.
  bool isRunning() const { return phase_ == Phase::preparing || phase_ == Phase::recording; }
  QString elapsedText() const;
  QString replayPositionText() const;
  QString replayDurationText() const;
  // The replayed session's duration, never negative; 0 without one.
  qint64 replayDurationMs() const;
  // The replayed segment at the replay position: the last in the list that starts at or before it.
  std::optional<QUuid> currentReplaySegment() const;
  QList<CaptureSource> enabledCaptureSources() const;
  QString inputsLabel() const;

  // Clears what belongs to one session before a new one fills it. The phase, the view flags, the
  // input toggles, the intent, the source label and the replay stay.
  void resetForNewSession();

 private:
  void assertMainThread() const;

  Phase phase_ = Phase::idle;
  bool visible_ = false;
  bool expanded_ = false;
  bool reviewPresented_ = false;
  bool transcriptHidden_ = false;
  qint64 elapsedMs_ = 0;
  QString liveTranscript_;
  QString livePartialTranscript_;
  QList<LiveTranscriptSegment> segments_;
  QList<LiveTranscriptBlock> liveTranscriptBlocks_;
  QList<LiveSourceSuggestion> suggestions_;
  QString statusLine_;
  std::optional<qint64> modelLoadMs_;
  bool documentLanguageModelReady_ = false;
  bool isStopping_ = false;
  bool microphoneEnabled_ = true;
  bool systemAudioEnabled_ = true;
  QString insightsSummary_;
  QStringList insightsQuestions_;
  QList<LiveAnnotationDraft> annotationDrafts_;
  bool insightsUpdating_ = false;
  QString insightsStatus_;
  QString sessionDescription_;
  QStringList sessionGoals_;
  bool intentUpdating_ = false;
  QString sourceLabel_;
  std::optional<LoadedLiveSession> replaySession_;
  qint64 replayPositionMs_ = 0;
  bool replayPlaying_ = false;
  bool replayLoading_ = false;
};

template <>
struct StoredEnumCases<LiveModeStore::CaptureSource> {
  static constexpr std::array<std::pair<LiveModeStore::CaptureSource, std::string_view>, 2> cases{{
      {LiveModeStore::CaptureSource::microphone, "microphone"},
      {LiveModeStore::CaptureSource::systemAudio, "systemAudio"},
  }};
};
