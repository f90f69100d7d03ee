#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "documents/DocumentDriver.h"
#include "narration/ContinuousNarrationLeases.h"
#include "narration/LocalSpeechService.h"
#include "narration/NarrationTask.h"
#include "narration/VoiceAudioEngineTransport.h"
#include "narration/VoicePlayback.h"
#include "narration/speech/SpeechPreparation.h"
#include "platform/net/HttpClient.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AudioOutput;
class HttpClient;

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

    // Fails when the object lacks chunkChars or chunkPages or either holds the wrong kind; an
    // optional key of the wrong kind is read as absent.
    static Result<SyncManifest> fromJson(const QByteArray& json);
    // The same keys, in that order; absent optional keys are left out.
    QByteArray toJson() const;
  };

  // The longest chunk of each engine, in characters (Kokoro's is kokoroChunkLength).
  static constexpr qsizetype supertonicChunkLength = 70;
  static constexpr qsizetype elevenLabsChunkLength = 2400;
  // A pause of the continuous look-ahead and of a pronunciation retry.
  static constexpr Clock::Duration generationPollInterval = std::chrono::milliseconds(120);
  static inline const QString errorDomain = QStringLiteral("VoiceNarrator");
  static inline const QString kokoroErrorDomain = QStringLiteral("VoiceNarrator.Kokoro");
  static inline const QString defaultElevenLabsVoiceID = QStringLiteral("JBFqnCBsd6RMkjVDRZzb");
  static inline const QString defaultElevenLabsModelID = QStringLiteral("eleven_multilingual_v2");

  // One narration to make, as the voice commands and the assistant ask for it.
  struct NarrationRequest {
    QString text;
    QString provider;  // "kokoro", "supertonic" or "elevenlabs"; others are "kokoro"
    std::optional<QString> elevenLabsAPIKey;
    QString elevenLabsVoiceID;
    QString elevenLabsModelID;
    QString kokoroVoice;
    QString supertonicVoice;
    QString kokoroEngine;  // handed on for the log only
    QString title;
    std::optional<int> pageStart;
    std::optional<int> pageEnd;
    std::optional<QString> selectionID;
    QList<PageText> pageTexts;  // empty: the text has no pages
    bool appending = false;     // the next page of a continuous narration
    float rate = 1.0f;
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

  // Generation.
  // The one way a narration is made: local engines through the model service, ElevenLabs in the
  // cloud with Kokoro as the fallback. Never fails outward: the outcome is in the snapshot.
  // cancellation: the registered narration task's token; none makes one of its own.
  QCoro::Task<> generateNarration(NarrationRequest request, std::shared_ptr<NarrationCancellation> cancellation = {});
  // One local run: normalise, chunk, synthesise one chunk at a time into a work folder and append
  // each file. Ends with an error on failure and with NarrationCancellation::error() when stopped
  // or superseded by a newer run.
  QCoro::Task<Result<void>> synthesizeLocally(QString text, QString voice, QString kokoroEngine, QString localEngine,
                                              QList<PageText> pageTexts, bool appending,
                                              std::shared_ptr<NarrationCancellation> cancellation = {});
  // The first chunk of a local run that has nothing to play yet is cut to at most this many
  // characters: playback waits for the whole of it, and the voice makes a chunk in time roughly
  // proportional to its length.
  static constexpr qsizetype firstChunkLength = 120;
  // `chunks` with the first one, when longer than firstChunkLength, cut in two: its first
  // sentences, clause or words within that length, then the rest of it. A page chunk is cut in the
  // page's text, so both keep their place in it, and each piece is spoken as normalized for
  // `language`.
  static QList<ChunkDescriptorWithRange> withShortFirstChunk(QList<ChunkDescriptorWithRange> chunks,
                                                             const QString& language = {});
  // The Kokoro chunks that say what the cloud chunks `remaining` would have said, each with its
  // page and its place in the page's text, for a fallback that goes on where the cloud stopped.
  static QList<ChunkDescriptorWithRange> kokoroChunksResuming(const QList<ChunkDescriptorWithRange>& remaining);
  // Replaces the model service (tests pass a fake).
  void setLocalSpeechService(std::unique_ptr<LocalSpeechService> service);
  // Messages for the status line.
  std::function<void(const QString&)> onStatusMessage;

  static const QStringList& supertonicVoiceNames();
  // The voice each engine is given: a known Kokoro id as it stands, else the default; a
  // Supertonic style trimmed and upper-cased, else "M1".
  static QString kokoroVoiceKey(const QString& voice);
  static QString supertonicVoiceKey(const QString& voice);
  // Supertonic pauses better when a short chunk that runs on ends in a comma.
  static QString supertonicChunkText(const QString& text, bool nextChunkOnSamePage);
  static bool isPronunciationError(const LocalSpeechFailure& failure);
  static bool isInferenceError(const LocalSpeechFailure& failure);
  static bool isTooManyTokensError(const LocalSpeechFailure& failure);

  // ElevenLabs.
  static QString resolvedElevenLabsVoiceID(const QString& voiceID);
  static QString resolvedElevenLabsModelID(const QString& modelID);
  // The text-to-speech request of one chunk; fails (code 31) when no safe address can be formed.
  static Result<HttpRequest> elevenLabsRequest(const QString& text, const QString& apiKey, const QString& voiceID,
                                               const QString& modelID);
  // The MP3 bytes of one chunk. Errors of the exchange pass through; a refused answer carries its
  // status as the code.
  struct CloudAudio {
    QByteArray mp3;
  };
  QCoro::Task<Result<CloudAudio>> synthesizeElevenLabs(QString text, QString apiKey, QString voiceID, QString modelID,
                                                       QPointer<HttpCancellation> cancellation = {});

  // Hands a generated chunk file to the transport; starts playback when it is the first chunk or
  // playback ran out waiting for it. Returns the chunk's duration.
  Result<double> appendGeneratedChunk(const QString& file);

  // The readable text of the 0-based pages from ... to, yielding to the event loop between pages;
  // once `cancellation` is set, the pages read so far.
  static QCoro::Task<QList<PageText>> pageTexts(DocumentDriverPtr driver, int fromPage, int toPage,
                                                std::shared_ptr<NarrationCancellation> cancellation);
  // The narration text cut into chunks, per page when page texts are given. language: what the
  // Kokoro chunking normalises page chunks for (normalizeForSpeech); empty is English.
  static QList<ChunkDescriptorWithRange> chunkDescriptors(const QString& text, const QList<PageText>& pageTexts,
                                                          qsizetype maxLength, bool kokoroChunking,
                                                          const QString& language = {});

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
  // Writes the narrated chunks of the 1-based pages first ... last into `folder` (made here) as a
  // saved narration: their audio, in play order, and a sync map of version 7 with the given engine
  // line. Fails, leaving no folder, when those pages have no audio with sync data or a file cannot
  // be written. Returns how many chunks were saved.
  Result<int> saveNarratedPages(int first, int last, const QString& folder, const QString& engineDescription);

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
  // Why the last appended page could not be made; cleared when the next narration starts.
  const std::optional<QString>& appendingFailure() const { return appendingFailure_; }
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
                                                              bool kokoroChunking, const QString& language);
  QCoro::Task<> watchNarrationTask(QCoro::Task<> task, QUuid token);
  // Generation steps.
  void setUpSnapshot(const NarrationRequest& request, const QString& engineDescription);
  void prepareSyncTotals(const QList<ChunkDescriptorWithRange>& chunks, bool appending);
  void recordChunk(const ChunkDescriptorWithRange& chunk, const QString& spokenText);
  // The page whose audio plays now, for the continuous look-ahead.
  std::optional<int> pageBeingPlayed() const;
  bool stopsBefore(int page) const { return continuousStopAfterPage_ && *continuousStopAfterPage_ < page; }
  // Waits while `page` is more than two pages ahead of audio still to play; false when cancelled.
  QCoro::Task<bool> waitForLookAhead(int page, std::shared_ptr<NarrationCancellation> cancellation);
  // `delivered` counts the chunks appended before the run ended, however it ended.
  QCoro::Task<Result<void>> runCloudNarration(const NarrationRequest& request, QString text, QString key,
                                              std::shared_ptr<NarrationCancellation> cancellation, int* delivered);
  // The local run over chunks already cut (synthesizeLocally's second half). language: the tag the
  // chunks are spoken in (speechLanguage); empty is English.
  QCoro::Task<Result<void>> synthesizeChunks(QList<ChunkDescriptorWithRange> chunks, QString voice, QString localEngine,
                                             bool appending, std::shared_ptr<NarrationCancellation> cancellation,
                                             QString language = {});
  // Takes back the highlighting totals counted ahead for chunks that will not be delivered.
  void withdrawSyncTotals(const QList<ChunkDescriptorWithRange>& chunks);
  // A failed local chunk: retried, split in place, or the run's end (the error).
  struct ChunkRecovery {
    LocalSpeechFailure failure;
    int index = 0;
    QString text;
    bool supertonic = false;
    QUuid runID;
  };
  QCoro::Task<Result<void>> recoverChunk(ChunkRecovery recovery, QList<ChunkDescriptorWithRange>* chunks,
                                         QSet<QString>* retriedChunkKeys,
                                         std::shared_ptr<NarrationCancellation> cancellation);
  void reportGenerationFailure(const NarrationRequest& request, const QString& message);
  HttpClient& http();
  LocalSpeechService& speech();

  Clock* clock_;
  std::unique_ptr<ContinuousNarrationLeases> leases_;
  std::unique_ptr<LocalSpeechService> speech_;
  std::unique_ptr<HttpClient> http_;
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
  std::optional<QString> appendingFailure_;
};
