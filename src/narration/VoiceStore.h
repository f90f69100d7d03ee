#pragma once

#include "base/Store.h"
#include "narration/ReadingDisplayMode.h"
#include "narration/VoicePlaybackProgressStore.h"
#include "narration/records/PersistedVoiceSession.h"

#include <QList>
#include <QString>

#include <optional>

struct VoicePlaybackSnapshot;

// The observable state of narration: what the player and the voice panel show, what the panel
// points at and what audio the narrator holds. The narrator never writes it: its snapshots are
// copied in through applySnapshot(). Main thread only.
class VoiceStore : public Store {
  Q_OBJECT
 public:
  // How many saved narrations the history holds.
  static constexpr int historyLimit = 24;
  // Below these differences a snapshot leaves the stored value alone, so that a progress tick
  // does not notify observers of what did not visibly change.
  static constexpr double positionThreshold = 0.18;  // seconds
  static constexpr double durationThreshold = 0.01;  // seconds
  static constexpr float rateThreshold = 0.001f;

  explicit VoiceStore(QObject* parent = nullptr) : Store(parent) {}

  // Position and length of the loaded audio, in a store of their own; never replaced.
  VoicePlaybackProgressStore& playbackProgress() { return playbackProgress_; }
  const VoicePlaybackProgressStore& playbackProgress() const { return playbackProgress_; }

  // The latest saved narrations of all documents, newest first.
  const QList<PersistedVoiceSession>& historyRows() const { return historyRows_; }
  void setHistoryRows(const QList<PersistedVoiceSession>& rows) { assign(historyRows_, rows); }

  // The player is shown.
  bool visible() const { return visible_; }
  void setVisible(bool value) { assign(visible_, value); }
  // Audio is being prepared (pages read, no chunk yet).
  bool loading() const { return loading_; }
  void setLoading(bool value) { assign(loading_, value); }
  // Audio is being synthesised.
  bool generating() const { return generating_; }
  void setGenerating(bool value) { assign(generating_, value); }
  const QString& generationStatus() const { return generationStatus_; }
  void setGenerationStatus(const QString& value) { assign(generationStatus_, value); }
  // 0 ... 1; none while generation reports no share.
  std::optional<double> generationProgress() const { return generationProgress_; }
  void setGenerationProgress(std::optional<double> value) { assign(generationProgress_, value); }
  bool playing() const { return playing_; }
  void setPlaying(bool value) { assign(playing_, value); }
  float rate() const { return rate_; }
  void setRate(float value) { assign(rate_, value); }
  const QString& title() const { return title_; }
  void setTitle(const QString& value) { assign(title_, value); }
  // The engine and voice line of the player.
  const QString& engineDescription() const { return engineDescription_; }
  void setEngineDescription(const QString& value) { assign(engineDescription_, value); }

  // What the voice panel points at: a page (1-based) or a text selection.
  std::optional<int> currentPage() const { return currentPage_; }
  void setCurrentPage(std::optional<int> value) { assign(currentPage_, value); }
  const std::optional<QString>& targetSelectionID() const { return targetSelectionID_; }
  void setTargetSelectionID(const std::optional<QString>& value) { assign(targetSelectionID_, value); }
  const QString& targetSelectionText() const { return targetSelectionText_; }
  void setTargetSelectionText(const QString& value) { assign(targetSelectionText_, value); }
  std::optional<int> targetSelectionPage() const { return targetSelectionPage_; }
  void setTargetSelectionPage(std::optional<int> value) { assign(targetSelectionPage_, value); }

  // What the narrator holds; written by applySnapshot() only.
  std::optional<int> loadedPageStart() const { return loadedPageStart_; }
  std::optional<int> loadedPageEnd() const { return loadedPageEnd_; }
  const std::optional<QString>& loadedSelectionID() const { return loadedSelectionID_; }

  // The voice panel's hint line and the last narration error (empty when there is none).
  const QString& pageHint() const { return pageHint_; }
  void setPageHint(const QString& value) { assign(pageHint_, value); }
  const QString& error() const { return error_; }
  void setError(const QString& value) { assign(error_, value); }

  // Every assignment runs the rule, the same value too: ORP has no highlight to follow.
  ReadingDisplayMode displayMode() const { return displayMode_; }
  void setDisplayMode(ReadingDisplayMode value);
  const QString& currentSpokenWord() const { return currentSpokenWord_; }
  void setCurrentSpokenWord(const QString& value) { assign(currentSpokenWord_, value); }
  bool karaokeAutoFollowEnabled() const { return karaokeAutoFollowEnabled_; }
  void setKaraokeAutoFollowEnabled(bool value) { assign(karaokeAutoFollowEnabled_, value); }
  bool continuousEnabled() const { return continuousEnabled_; }
  void setContinuousEnabled(bool value) { assign(continuousEnabled_, value); }
  const QString& continuousStatus() const { return continuousStatus_; }
  void setContinuousStatus(const QString& value) { assign(continuousStatus_, value); }

  // Copies the narrator's state in, writing only what differs (position, length and rate only
  // beyond their thresholds); a snapshot without an error clears the error.
  void applySnapshot(const VoicePlaybackSnapshot& snapshot);

  // Some audio is loaded: a selection, else a page range.
  bool hasLoadedAudio() const { return loadedSelectionID_.has_value() || loadedPageStart_.has_value(); }
  // The loaded audio is that of what the panel points at: the target selection when there is
  // one, else exactly the current page.
  bool hasAudioForTarget() const;
  // A one-page narration of exactly the current page is loaded.
  bool hasAudioForCurrentPage() const;

  // "1.0x", "1.25x": the rate snapped as the narrator snaps it, one decimal for multiples of 0.5.
  static QString rateLabel(float rate);

 private:
  VoicePlaybackProgressStore playbackProgress_;
  QList<PersistedVoiceSession> historyRows_;
  bool visible_ = false;
  bool loading_ = false;
  bool generating_ = false;
  QString generationStatus_;
  std::optional<double> generationProgress_;
  bool playing_ = false;
  float rate_ = 1.0f;
  QString title_;
  QString engineDescription_;
  std::optional<int> currentPage_;
  std::optional<int> loadedPageStart_;
  std::optional<int> loadedPageEnd_;
  std::optional<QString> targetSelectionID_;
  QString targetSelectionText_;
  std::optional<int> targetSelectionPage_;
  std::optional<QString> loadedSelectionID_;
  QString pageHint_;
  QString error_;
  ReadingDisplayMode displayMode_ = ReadingDisplayMode::karaoke;
  QString currentSpokenWord_;
  bool karaokeAutoFollowEnabled_ = false;
  bool continuousEnabled_ = false;
  QString continuousStatus_;
};
