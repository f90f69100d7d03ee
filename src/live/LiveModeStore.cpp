/*
 * Derives what the panels show from the stored live mode state and clears that state between
 * sessions. The transcript blocks are kept as a second copy, rebuilt when the segments change. The
 * clock texts, input list and current replay segment are worked out afresh on each call, so they
 * follow the position, session and toggles without being refreshed.
 */
#include "live/LiveModeStore.h"

#include "live/records/LiveClockText.h"

#include <QThread>

#include <algorithm>

LiveModeStore::LiveModeStore(QObject* parent) : Store(parent) {}

// Q_ASSERT_X compiles to nothing in ordinary release builds, so there the thread rule rests on the
// callers.
void LiveModeStore::assertMainThread() const {
  Q_ASSERT_X(QThread::currentThread() == thread(), "LiveModeStore", "read off the main thread");
}

// When assign returns false the blocks stay as they are, which skips regrouping the whole
// transcript.
void LiveModeStore::setSegments(const QList<LiveTranscriptSegment>& value) {
  if (!assign(segments_, value)) return;
  assign(liveTranscriptBlocks_, LiveTranscriptBlock::blocks(segments_, transcriptBlockWindowMs));
}

QString LiveModeStore::elapsedText() const { return liveClockText(elapsedMs_); }

QString LiveModeStore::replayPositionText() const { return liveClockText(replayPositionMs_); }

// The integer division drops the milliseconds: 59,999 becomes 59,000.
QString LiveModeStore::replayDurationText() const {
  if (!replaySession_) return liveClockText(0);
  // Whole seconds first, so a duration just short of a second never rounds up; a broken negative
  // duration reads 0:00, as it shows no slider either.
  return liveClockText(replayDurationMs() / 1000 * 1000);
}

qint64 LiveModeStore::replayDurationMs() const {
  if (!replaySession_) return 0;
  return std::max<qint64>(0, replaySession_->manifest.durationMs);
}

// Segment ends are not checked, so a segment stays current through a pause until the next one
// starts. With starts at 0, 4000 and 9000, position 5000 gives the second; a position before every
// start gives none.
std::optional<QUuid> LiveModeStore::currentReplaySegment() const {
  assertMainThread();
  if (!replaySession_) return std::nullopt;
  const auto& segments = replaySession_->segments;
  for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
    if (it->startMs() <= replayPositionMs_) return it->id();
  }
  return std::nullopt;
}

QList<LiveModeStore::CaptureSource> LiveModeStore::enabledCaptureSources() const {
  assertMainThread();
  QList<CaptureSource> sources;
  if (microphoneEnabled_) sources.append(CaptureSource::microphone);
  if (systemAudioEnabled_) sources.append(CaptureSource::systemAudio);
  return sources;
}

QString LiveModeStore::inputsLabel() const {
  assertMainThread();
  if (microphoneEnabled_ && systemAudioEnabled_) return QStringLiteral("Microphone + Device audio");
  if (microphoneEnabled_) return QStringLiteral("Microphone");
  if (systemAudioEnabled_) return QStringLiteral("Device audio");
  return QStringLiteral("All inputs muted");
}

// Goes through the setters, so emptying the segments also empties their blocks.
void LiveModeStore::resetForNewSession() {
  setElapsedMs(0);
  setLiveTranscript({});
  setLivePartialTranscript({});
  setSegments({});
  setSuggestions({});
  setStatusLine({});
  setModelLoadMs(std::nullopt);
  setDocumentLanguageModelReady(false);
  setIsStopping(false);
  setInsightsSummary({});
  setInsightsQuestions({});
  setAnnotationDrafts({});
  setInsightsUpdating(false);
  setInsightsStatus({});
}
