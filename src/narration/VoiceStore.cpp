/*
 * Copies narrator snapshots into the observable fields and compares the loaded audio with the
 * panel's target. The loaded side changes only with a snapshot, the target side through its
 * setters, so an answer is as fresh as the last snapshot.
 */
#include "narration/VoiceStore.h"

#include "narration/VoiceNarrator.h"
#include "narration/VoicePlayback.h"

#include <cmath>

void VoiceStore::setDisplayMode(ReadingDisplayMode value) {
  assign(displayMode_, value);
  // Leaving ORP does not turn auto-follow back on.
  if (displayMode_ == ReadingDisplayMode::orp) setKaraokeAutoFollowEnabled(false);
}

void VoiceStore::applySnapshot(const VoicePlaybackSnapshot& snapshot) {
  setVisible(snapshot.visible);
  setLoading(snapshot.loading);
  setGenerating(snapshot.generating);
  setGenerationStatus(snapshot.generationStatus);
  setGenerationProgress(snapshot.generationProgress);
  setPlaying(snapshot.playing);
  // Measured against the stored value, so small ticks add up: from 0, 0.1 is skipped and 0.2 is
  // written.
  if (std::abs(playbackProgress_.currentTime() - snapshot.currentTime) >= positionThreshold) {
    playbackProgress_.setCurrentTime(snapshot.currentTime);
  }
  if (std::abs(playbackProgress_.duration() - snapshot.duration) >= durationThreshold) {
    playbackProgress_.setDuration(snapshot.duration);
  }
  if (std::abs(rate_ - snapshot.rate) >= rateThreshold) setRate(snapshot.rate);
  setTitle(snapshot.title);
  setEngineDescription(snapshot.engineDescription);
  assign(loadedPageStart_, snapshot.pageStart);
  assign(loadedPageEnd_, snapshot.pageEnd);
  assign(loadedSelectionID_, snapshot.selectionID);
  setError(snapshot.error.value_or(QString()));
}

bool VoiceStore::hasAudioForTarget() const {
  if (targetSelectionID_) return loadedSelectionID_ == targetSelectionID_;
  return hasAudioForCurrentPage();
}

bool VoiceStore::hasAudioForCurrentPage() const {
  // Without the first test, an unset page would equal an unset range and count as loaded.
  return currentPage_ && loadedPageStart_ == currentPage_ && loadedPageEnd_ == currentPage_;
}

QString VoiceStore::rateLabel(float rate) {
  const float snapped = VoiceNarrator::snappedRate(rate);
  // Multiples of 0.5 are exact in float: 1.5 leaves 0, 1.25 leaves 0.25.
  const bool halfStep = std::fmod(snapped, 0.5f) == 0.0f;
  return QString::asprintf(halfStep ? "%.1fx" : "%.2fx", double(snapped));
}
