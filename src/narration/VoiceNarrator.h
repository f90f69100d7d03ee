#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "documents/DocumentDriver.h"
#include "narration/ContinuousNarrationLeases.h"
#include "narration/NarrationTask.h"
#include "narration/VoiceAudioEngineTransport.h"
#include "narration/VoicePlayback.h"
#include "narration/speech/SpeechPreparation.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioOutput;

// The narration engine: plays the chunk files a generation hands it, keeps the sync map that ties
// audio time to page text, answers where in the page the voice is, and runs the one narration
// flow at a time. It inherits the text preparation (VoiceNarrator::normalizeForSpeech and the
// rest). Main thread only; made once by the application state.
class VoiceNarrator : public QObject, public SpeechPreparation {
  Q_OBJECT

 public:
  static constexpr Clock::Duration progressInterval = std::chrono::milliseconds(250);
  // The highlight runs this far ahead of the voice.
  static constexpr double highlightLead = 0.12;
  // In the last chunk, this much of it counts as all of it.
  static constexpr double lastChunkSnap = 0.985;
  // The version of sync.json this narrator reads.
  static constexpr int syncManifestVersion = 7;

  // One page's readable text; pages are 1-based.
  struct PageText {
    int page = 0;
    QString text;
    bool operator==(const PageText&) const = default;
  };

  // The contents of a saved narration's "sync.json".
  struct SyncManifest {
    std::optional<int> synthesisVersion;
    std::optional<QString> engineDescription;
    QList<int> chunkChars;
    QList<std::optional<int>> chunkPages;
    std::optional<QList<std::optional<TextRange>>> chunkRawRanges;
    std::optional<QList<std::optional<QString>>> chunkRawTexts;

    // Fails when the object lacks chunkChars or chunkPages or a known key holds the wrong kind.
    static Result<SyncManifest> fromJson(const QByteArray& json);
  };

  // output: nullptr is the sound server; clock: nullptr is Clock::shared(); leases: nullptr is
  // the shared model service client.
  explicit VoiceNarrator(std::unique_ptr<AudioOutput> output = nullptr, Clock* clock = nullptr,
                         std::unique_ptr<ContinuousNarrationLeases> leases = nullptr, QObject* parent = nullptr);
  ~VoiceNarrator() override;

  // Task control.
  // Makes `task` the running narration flow, unless one of the same key runs: then the new one is
  // cancelled and the running one stays. Any other running flow is cancelled.
  void registerTask(NarrationTask task, const QString& key);
  // Cancels the running flow and resets the player.
  void stop();
  // Resets the player completely and publishes the default snapshot.
  void publishStopped();
  // Stops generating; the audio already loaded stays playable.
  void cancelGeneration();
  void finishGeneration();
  // Drops the loaded audio and shows the error.
  void fail(const std::optional<QString>& selectionID, const std::optional<QString>& error);
  void publishSnapshot();

  // Playback.
  void togglePlayPause();
  void seekToFraction(double fraction);
  // To a point of a page's text; false, changing nothing, without sync data for the page.
  bool seekToPage(int page, double fraction);
  // Snaps to 0.5 ... 3.0 in quarters; the transport plays at most 2.0.
  void setRate(float rate);
  static float snappedRate(float rate);

  // Position queries.
  std::optional<NarrationPagePosition> currentPagePosition() const;
  std::optional<double> spokenFraction() const;
  std::optional<int> lastNarratedPage() const;

  // Continuous narration: on or off, and which engine's lease the service is to hold.
  void setContinuousMode(bool on, bool kokoroLease, bool supertonicLease);

  // Hands a generated chunk file to the transport; starts playback when it is the first chunk or
  // playback ran out waiting for it. Returns the chunk's duration.
  Result<double> appendGeneratedChunk(const QString& file);

  // The readable text of the 0-based pages from ... to, yielding to the event loop between pages;
  // once `cancellation` is set, the pages read so far.
  static QCoro::Task<QList<PageText>> pageTexts(DocumentDriverPtr driver, int fromPage, int toPage,
                                                std::shared_ptr<NarrationCancellation> cancellation);
  // The narration text cut into chunks, per page when page texts are given.
  static QList<ChunkDescriptorWithRange> chunkDescriptors(const QString& text, const QList<PageText>& pageTexts,
                                                          qsizetype maxLength, bool kokoroChunking);

  // Saved narration folders.
  // A new private work folder for chunk files.
  static Result<QString> makeWorkFolder();
  // Removes a file or folder; failures are ignored.
  static void removeFile(const QString& path);
  // Loads a saved narration's audio and sync map into the player; false, with the player as it
  // was, when the folder has no usable audio or (for a selection) no matching sync map.
  bool loadSavedNarration(const QString& folder, const QString& title, const std::optional<QString>& engineDescription,
                          std::optional<int> pageStart, std::optional<int> pageEnd,
                          const std::optional<QString>& selectionID, float rate, bool autoplay);

  // State.
  const VoicePlaybackSnapshot& snapshot() const { return snapshot_; }
  // For the flows that fill in the snapshot before they publish it.
  VoicePlaybackSnapshot& mutableSnapshot() { return snapshot_; }
  const std::vector<double>& chunkDurations() const { return chunkDurations_; }
  int playerIndex() const { return playerIndex_; }
  const QList<int>& syncChunkChars() const { return syncChunkChars_; }
  const QList<std::optional<int>>& syncChunkPages() const { return syncChunkPages_; }
  const QList<std::optional<TextRange>>& syncChunkRawRanges() const { return syncChunkRawRanges_; }
  const QList<std::optional<QString>>& syncChunkRawTexts() const { return syncChunkRawTexts_; }
  const QMap<int, qsizetype>& syncPageTotalChars() const { return syncPageTotalChars_; }
  qsizetype syncTotalChars() const { return syncTotalChars_; }
  bool continuousMode() const { return continuousMode_; }
  std::optional<int> continuousStopAfterPage() const { return continuousStopAfterPage_; }
  bool waitingForContinuousBuffer() const { return waitingForContinuousBuffer_; }
  std::optional<int> lastContinuousPlaybackPage() const { return lastContinuousPlaybackPage_; }
  void setLastContinuousPlaybackPage(std::optional<int> page) { lastContinuousPlaybackPage_ = page; }
  const QUuid& generationID() const { return generationID_; }
  std::optional<QString> narrationTaskKey() const { return narrationTaskKey_; }
  bool progressTimerRunning() const { return progressTimer_ != nullptr; }
  VoiceAudioEngineTransport& transport() { return *generatedTransport_; }

  std::function<void(const VoicePlaybackSnapshot&)> onUpdate;
  std::function<void()> onContinuousBufferNeeded;

 private:
  Clock& clock() const;
  void startProgressTimer();
  void stopProgressTimer();
  void progressTick();
  void handleDrained();
  // Empties the audio and the sync map.
  void clearLoadedAudio();
  void rebuildSyncTotals();
  void cancelNarrationTask();
  // The chunk that plays at `time`: the first whose end reaches it, else the last.
  int chunkIndexAt(double time) const;
  double durationBefore(int index) const;
  // How far into chunk `index` the voice is, with the highlight lead and the last-chunk snap.
  double chunkFractionAt(int index, double into) const;
  static QList<ChunkDescriptorWithRange> pageChunkDescriptors(int page, const QString& text, qsizetype maxLength,
                                                              bool kokoroChunking);
  QCoro::Task<> watchNarrationTask(QCoro::Task<> task, QUuid token);

  Clock* clock_;
  std::unique_ptr<ContinuousNarrationLeases> leases_;
  std::vector<double> chunkDurations_;
  std::unique_ptr<VoiceAudioEngineTransport> generatedTransport_;
  int playerIndex_ = 0;
  std::unique_ptr<Clock::RepeatingTimer> progressTimer_;
  VoicePlaybackSnapshot snapshot_;
  bool lastEmittedGenerating_ = false;
  std::optional<int> lastContinuousPlaybackPage_;
  QUuid generationID_ = QUuid::createUuid();
  std::optional<Clock::TimePoint> lastProgressTickAt_;
  std::shared_ptr<NarrationCancellation> narrationTask_;
  std::optional<QString> narrationTaskKey_;
  QUuid narrationTaskToken_ = QUuid::createUuid();
  QList<int> syncChunkChars_;
  QList<std::optional<int>> syncChunkPages_;
  QList<std::optional<TextRange>> syncChunkRawRanges_;
  QList<std::optional<QString>> syncChunkRawTexts_;
  QMap<int, qsizetype> syncPageTotalChars_;
  qsizetype syncTotalChars_ = 0;
  bool continuousMode_ = false;
  bool kokoroContinuousLeaseActive_ = false;
  bool supertonicContinuousLeaseActive_ = false;
  std::optional<int> continuousStopAfterPage_;
  bool waitingForContinuousBuffer_ = false;
};
