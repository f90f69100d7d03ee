#pragma once

#include "base/Clock.h"
#include "base/Error.h"
#include "documents/DocumentDriver.h"
#include "live/LiveCaptureInputs.h"
#include "live/LiveInsightsController.h"
#include "live/LiveModeStore.h"
#include "live/LiveProcessMetrics.h"
#include "live/LiveTranscriber.h"
#include "live/records/LoadedLiveSession.h"
#include "live_core/CaptureHealth.h"
#include "live_core/PendingAudioMix.h"
#include "live_core/PendingChunks.h"
#include "live_core/RecordedAudioPart.h"
#include "model_service/ModelTokenTiming.h"
#include "platform/audio/AudioFilePlayer.h"
#include "retrieval/LiveTranscriptionProcessor.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CaptureEventRelay;
class DocumentStore;
class FilePanels;
class LiveSessionStore;
class NarrationCancellation;
class SettingsStore;
class StatusStore;

// One saved session read for review off the main thread, with its audio ready to play (no player
// when the session has no audio or its file cannot be opened).
struct PreparedLiveReplay {
  LoadedLiveSession session;
  std::unique_ptr<AudioFilePlayer> player;
};

// The live mode engine: starts and stops a session that records the microphone and device audio
// into part files, loads the speech model, transcribes what is captured every 0.8 s into timed
// segments, and keeps watch over the session (elapsed time, capture health, ten minutes without
// new words) and its performance. One instance, made by the application state, which then sets
// its stores. Main thread only; the recorders' callbacks hop here first and carry the id of their
// session, so a callback of a stopped or replaced session changes nothing.
class LiveModeController : public QObject {
  Q_OBJECT

 public:
  static constexpr double transcriberSampleRate = 16000;
  static constexpr Clock::Duration modelLoadPause = std::chrono::milliseconds(20);
  static constexpr Clock::Duration loopStartDelay = std::chrono::milliseconds(800);
  static constexpr Clock::Duration cycleLength = std::chrono::milliseconds(800);
  static constexpr Clock::Duration idlePoll = std::chrono::milliseconds(200);
  static constexpr Clock::Duration retryPause = std::chrono::seconds(1);
  static constexpr int maxConsecutiveFailures = 3;
  static constexpr Clock::Duration sessionTickInterval = std::chrono::seconds(1);
  static constexpr Clock::Duration performanceInterval = std::chrono::seconds(5);
  static constexpr std::chrono::seconds silenceWarningAfter{540};
  static constexpr std::chrono::seconds silenceStopAfter{600};
  static constexpr double captureStartupGrace = 4.0;
  static constexpr double captureStallTimeout = 3.0;
  // Part files live in this folder inside the application's private temporary folder.
  static constexpr const char* partFolderName = "live-audio";

  static inline const QString inactivityStopMessage =
      QStringLiteral("Live Mode stopped after 10 minutes without new transcript · saved");
  static inline const QString inactivityWarning =
      QStringLiteral("Live Mode will stop in 1 minute unless the transcript continues");
  // What the status line says when device audio cannot be captured.
  static inline const QString deviceAudioHint =
      QStringLiteral("Couldn't capture device audio: check that the sound server (PulseAudio or PipeWire) is running");
  // Audio is read from a file in blocks of at least this many frames and a quarter second.
  static constexpr qint64 fileBlockMinimumFrames = 2048;
  static constexpr Clock::Duration fileBlockPause = std::chrono::milliseconds(10);
  static constexpr Clock::Duration replayTickInterval = std::chrono::milliseconds(100);
  // A player that stopped this close to its end has played to the end.
  static constexpr double replayEndTolerance = 0.05;

  // What the controller records, transcribes and measures with; tests give fakes.
  struct Parts {
    std::unique_ptr<LiveMicrophoneInput> microphone;
    std::unique_ptr<LiveDeviceAudioInput> deviceAudio;
    LiveTranscriberFactory transcribers;
    // Monotonic seconds, readable from any thread: stamps captured audio.
    std::function<double()> mediaClock;
    LiveProcessMetrics metrics;
    // The folder that holds "live-audio" (a private one: the part files hold the user's audio).
    std::function<Result<QString>()> privateFolder;
    // Joins the parts into one file. Blocking; run off the main thread.
    std::function<Result<void>(const QList<RecordedAudioPart>&, const QUrl&)> exportAudio;
    // Mixes drained chunks for the transcriber (mixPendingAudio at 16 kHz after the given
    // uptime); on a worker when not set, as a catch-up of 30 s takes tens of milliseconds.
    std::function<QFuture<std::optional<MixedAudio>>(std::vector<AudioChunk>, std::optional<double>)> mixAudio;
    // The start-up trace, which receives the model-load timing lines.
    std::function<void(const QString&)> traceMark;
    // Where a reviewed session's audio plays.
    AudioFilePlayer::OutputFactory replayOutputs;
    // The file of the open document's language model for the recogniser, found in its cache or
    // built (seconds for a long book), off the main thread; the general model alone without it.
    std::function<QCoro::Task<Result<QString>>(QString documentId, DocumentDriverPtr driver)> documentLanguageModels;
  };
  // The sound server, the model service, the process's own measures and the private folder.
  static Parts systemParts();

  explicit LiveModeController(Parts parts, Clock& clock = Clock::shared(), QObject* parent = nullptr);
  ~LiveModeController() override;

  // Wiring, right after construction; all held weakly.
  void setStore(LiveModeStore* store);
  void setDocuments(DocumentStore* documents);
  void setStatus(StatusStore* status);
  void setSettings(SettingsStore* settings);
  void setTraceMark(std::function<void(const QString&)> mark) { parts_.traceMark = std::move(mark); }
  // Highlights the terms on one page of the shown document and brings them into view (the viewer
  // lies above this folder, so the application hands it down).
  using HighlightTerms = std::function<void(const QStringList& terms, int pageIndex)>;
  void setHighlightTerms(HighlightTerms highlight) { highlightTerms_ = std::move(highlight); }

  // Starts a live session with the enabled inputs (the microphone when none is).
  void start();
  // Stops the running session and finishes its folder; `message` replaces "Live Mode stopped".
  void stop(const std::optional<QString>& message = std::nullopt);
  // For a process about to end: stops a running session (or lets a stop under way go on) and
  // returns once its folder is finished, or after `bound`; true unless the bound was reached.
  // Nothing running: returns at once, saying nothing.
  bool stopBeforeExit(Clock::Duration bound);
  // Tears the session down without keeping it: parts deleted, folder finished as interrupted with
  // `durationMs` (else the time since recording began).
  void abandonSession(std::optional<qint64> durationMs = std::nullopt);

  // During a session, stops an input at once or starts it in the background with a new part at
  // the session's present time; without one, flips the input's preference for the next start.
  void toggleCaptureSource(LiveModeStore::CaptureSource source);

  // Opens a saved session for review: the given folder, else the newest saved one.
  void replay(const std::optional<QUrl>& sessionFolder = std::nullopt);
  // Reads the folder and opens its audio; none when it holds no readable session. Any thread.
  static std::shared_ptr<PreparedLiveReplay> prepareReplay(const QUrl& folder,
                                                           const AudioFilePlayer::OutputFactory& outputs);
  // The review's playback, driven by the live panel.
  void toggleReplayPlayback();
  void replayTick();
  void seekReplay(qint64 ms);
  // The reviewed session's name is its intent's description.
  void renameReplaySession(const QString& name);
  // Hides the panel and pauses the review, which stays where it is.
  void closePanel();
  // Drops the review's player, timer and position (and the session itself when asked).
  void endReplay(bool clearSession);
  AudioFilePlayer* replayPlayer() const { return replayPlayer_.get(); }
  bool replayTimerRunning() const { return replayTimer_ != nullptr; }

  // The session folder of the commands: the running or last session's, else the newest saved one.
  std::optional<QUrl> commandSessionFolder();
  void revealSessionsFolder();
  void copySessionFolderPath();
  // Asks for one audio file and imports it.
  QCoro::Task<> pickRecordingToImport();
  // The dialogs come and go with the window, so they are asked for when needed.
  void setFilePanels(std::function<FilePanels*()> panels) { filePanels_ = std::move(panels); }
  // Writes the shown name and goals: into the running session, else into the reviewed one.
  void saveIntent();

  // Transcribes an audio file into a new session, then opens it for review.
  void importRecording(const QUrl& file);
  // Transcribes a saved session's audio again, keeping the earlier transcript beside the new one.
  void retranscribeSession(const QUrl& folder);
  bool isFileSession() const { return isFileSession_; }
  // The microphone or device audio records, or a file session transcribes.
  bool isRecording() const;
  qint64 lastAudioMs() const { return lastAudioMs_; }

  // Asks for the session's name and goals from its transcript and the open document.
  void suggestSessionIntent();
  QString intentContext(const QString& transcript) const;
  void applySuggestedIntent(const QString& description, const QStringList& goals);
  // The model the intent is asked of, by the chosen provider.
  static QString insightsModel(const SettingsStore* settings);
  LiveInsightsController& insights() { return insights_; }

  // Searches the open document with the session's transcript (the replayed session's while one is
  // reviewed), shows the passages found and, while the session's folder is open, writes them.
  void suggestPassagesNow();
  // Shows the suggestion's page with its words highlighted.
  void jumpToSuggestion(const LiveSourceSuggestion& suggestion);

  // Whole milliseconds since recording began; 0 before.
  qint64 sessionElapsedMs() const;
  qint64 elapsedSinceStartMs() const;
  // A new part file's URL: <private folder>/live-audio/<UUID>.m4a, the folder made first.
  Result<QUrl> newPartURL() const;

  // Applies one transcriber result: a segment from the timings, the shown transcript, the
  // activity that keeps the session alive, the words not yet in a segment and the elapsed time.
  void applyTranscription(const QString& partial, const QList<ModelTokenTiming>& timings, qint64 elapsedMs);
  // At most one segment from the timings, shown, added to the finished text and written.
  void appendSegment(const QList<ModelTokenTiming>& timings);

  // The watchdogs, run by the session's timers.
  void sessionTick();
  void checkCaptureHealth();
  void samplePerformance();

  // What the session holds, for the panels and the commands.
  std::optional<QUuid> activeSessionID() const { return activeSessionID_; }
  const QList<RecordedAudioPart>& audioParts() const { return audioParts_; }
  LiveSessionStore* sessionStore() const { return sessionStore_.get(); }
  bool hasTranscriber() const { return transcriber_ != nullptr; }
  // The open document's language model the session's recogniser is given; empty while it is being
  // built, when it could not be, and without a document.
  const QString& documentLanguageModel() const { return documentLanguageModel_; }
  const QString& finalizedTranscript() const { return finalizedTranscript_; }
  double lastDecodeMs() const { return lastDecodeMs_; }
  PendingChunks& pending() { return pending_; }

 signals:
  // A stop has finished the session's folder and returned the store to idle.
  void stopFinished();

 private:
  void report(const QString& message);
  void beginRecording(const QUuid& sessionID);
  void startElapsedTimer();
  void startPerformanceTimer();
  void failStart(const Error& error);
  QCoro::Task<> startDeviceAudio(Result<QUrl> url, QUuid sessionID, std::shared_ptr<NarrationCancellation> task);
  void recordMicrophonePart(const QUrl& url, const QUuid& sessionID);
  void recordDeviceAudioPart(const QUrl& url, const QUuid& sessionID);
  void reportMicrophoneFailure(const Error& error, const QUuid& sessionID);
  void reportDeviceAudioFailure(const Error& error, const QUuid& sessionID);
  // Part rolls, route changes and failures of the recorder, tied to the session.
  void installMicrophoneCallbacks(const QUuid& sessionID);
  void installDeviceAudioCallbacks(const QUuid& sessionID);
  QCoro::Task<> enableCaptureSource(LiveModeStore::CaptureSource source, Result<QUrl> url,
                                    std::function<void(const CapturedAudio&)> handler, QUuid sessionID, qint64 startMs,
                                    std::shared_ptr<NarrationCancellation> task);
  // Resets what a file session starts from.
  void beginFileSession(const QString& sourceLabel);
  QCoro::Task<> runImport(QUrl file, QString title, QString source, std::shared_ptr<NarrationCancellation> task);
  QCoro::Task<> runRetranscription(QUrl folder, QUrl audio, LiveSessionManifest::Status savedStatus,
                                   std::shared_ptr<NarrationCancellation> task);
  // Opens a transcriber for a file session; none when the task was stopped meanwhile.
  struct FileTranscriber {
    std::shared_ptr<LiveTranscriber> transcriber;
    std::optional<Error> error;
  };
  QCoro::Task<FileTranscriber> startFileTranscriber();
  // Reads the file in blocks into the transcriber, then finishes and releases it.
  QCoro::Task<Result<void>> transcribeFile(QUrl file, std::shared_ptr<LiveTranscriber> transcriber,
                                           std::shared_ptr<LiveSessionStore> sessionStore, QString statusLine,
                                           QString statusMessage, std::shared_ptr<NarrationCancellation> task);
  void failFileSession(const QString& panelPrefix, const QString& statusPrefix, const Error& error);
  void showModelDownloadProgress(double fraction);
  QCoro::Task<> loadReplay(QUrl folder, std::shared_ptr<NarrationCancellation> task);
  void startReplayTimer();
  // Runs `work` on the main thread later, unless the controller is gone by then; any thread.
  std::function<void(std::function<void()>)> mainThreadPoster() const;
  void cancelTasks();
  QCoro::Task<> finalizeStop(std::shared_ptr<LiveTranscriber> transcriber, std::shared_ptr<LiveSessionStore> store,
                             QList<RecordedAudioPart> parts, qint64 elapsedMs, std::optional<QString> message);
  // Where the parts of a failed join go: the session folder, as part-N-<startMs>ms.m4a.
  static Result<void> keepPartsInFolder(const QList<RecordedAudioPart>& parts, const QUrl& folder);

  // Builds the open document's language model for the session in the background and hands it to
  // the transcriber when it is ready; until then, and when it fails, the general model runs.
  void tuneToDocument();
  QCoro::Task<> buildDocumentLanguageModel(QString documentId, DocumentDriverPtr driver,
                                           std::shared_ptr<NarrationCancellation> task);
  // A new session's transcriber, given the document's model when it is ready.
  std::shared_ptr<LiveTranscriber> makeTranscriber(const QUuid& sessionID);

  QCoro::Task<> loadSpeechModel(QUuid sessionID, std::shared_ptr<NarrationCancellation> task);
  void showLiveModelProgress(double fraction, const QUuid& sessionID);
  void startTranscriptionLoop();
  QCoro::Task<> transcriptionLoop(std::shared_ptr<NarrationCancellation> task);

  Parts parts_;
  Clock& clock_;
  QPointer<LiveModeStore> store_;
  QPointer<DocumentStore> documents_;
  QPointer<StatusStore> status_;
  QPointer<SettingsStore> settings_;
  std::shared_ptr<LiveTranscriber> transcriber_;
  std::shared_ptr<LiveSessionStore> sessionStore_;
  std::function<void(const CapturedAudio&)> capturedBufferHandler_;
  QList<RecordedAudioPart> audioParts_;
  // The running tasks, each by its stop signal.
  std::shared_ptr<NarrationCancellation> captureSwitchTask_;
  // The input that captureSwitchTask_ starts.
  LiveModeStore::CaptureSource captureSwitchSource_ = LiveModeStore::CaptureSource::systemAudio;
  PendingChunks pending_;
  std::shared_ptr<NarrationCancellation> processingTask_;
  std::shared_ptr<NarrationCancellation> modelLoadTask_;
  std::shared_ptr<NarrationCancellation> languageModelTask_;
  QString documentLanguageModel_;
  // The document that model is for.
  QString languageModelDocumentId_;
  std::weak_ptr<DocumentDriver> languageModelDriver_;
  std::unique_ptr<Clock::RepeatingTimer> elapsedTimer_;
  std::unique_ptr<Clock::RepeatingTimer> performanceTimer_;
  struct CPUSample {
    double wall = 0;
    double cpu = 0;
  };
  std::optional<CPUSample> previousCPUSample_;
  double lastDecodeMs_ = 0;
  std::optional<Clock::TimePoint> startedAt_;
  std::optional<double> mixedAudioThroughUptime_;
  std::optional<QUuid> activeSessionID_;
  Clock::TimePoint lastTranscriptActivityAt_;
  qint64 longestTranscriptLength_ = 0;
  QString finalizedTranscript_;
  bool silenceWarningShown_ = false;
  const CaptureWatchdog captureWatchdog_{captureStartupGrace, captureStallTimeout};
  std::optional<QString> reportedCaptureFault_;
  LiveTranscriptionProcessor processor_;
  HighlightTerms highlightTerms_;
  std::shared_ptr<CaptureEventRelay> relay_;
  LiveInsightsController insights_;
  std::shared_ptr<NarrationCancellation> fileTask_;
  bool isFileSession_ = false;
  qint64 lastAudioMs_ = 0;
  std::function<FilePanels*()> filePanels_;
  std::unique_ptr<AudioFilePlayer> replayPlayer_;
  std::unique_ptr<Clock::RepeatingTimer> replayTimer_;
  std::shared_ptr<NarrationCancellation> replayLoadTask_;
};
