/*
 * Builds a live mode controller around in-memory fakes and one manual clock, so that recording,
 * transcription and review run without audio hardware or a speech model. The fakes stamp media
 * time from that clock, and their delays end when a test advances it. A test sets the fakes'
 * public fields, calls the controller, advances the clock and calls settle() so that posted work
 * runs. Results are read from the stores, the status history, the calls the fakes noted and the
 * session folder on disk. Work that leaves the main thread needs waitUntil() instead of settle().
 */
#pragma once

#include "app/state/StatusStore.h"
#include "base/NextTurn.h"
#include "documents/tabs/DocumentStore.h"
#include "live/LiveModeController.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "live_core/SessionAudioExport.h"
#include "persistence/SettingsStore.h"
#include "platform/PerformanceProbe.h"
#include "platform/audio/AacFileWriter.h"
#include "platform/audio/FakeAudioOutput.h"
#include "support/AudioSignals.h"
#include "support/ManualClockFixture.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <deque>
#include <gtest/gtest.h>

// The live controller with fake recorders, a fake transcriber and a manual clock, shared by the
// controller's test files.

using namespace std::chrono_literals;

// Fakes and captured chunks both convert through here, so their times share one origin and can be
// compared.
inline double secondsOf(Clock::TimePoint time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Half a second of tone in an AAC file, as a recorder leaves a part behind.
inline void writePartFile(const QUrl& url) {
  // A failed ASSERT returns from this helper only: the fake's start() that called it goes on and
  // still reports success.
  auto writer = AacFileWriter::create(url.toLocalFile(), 48000, 1);
  ASSERT_TRUE(writer) << writer.error().message.toStdString();
  std::vector<float> tone(24000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(0.06 * double(i)));
  ASSERT_TRUE((*writer)->write(tone.data(), qint64(tone.size())));
  ASSERT_TRUE((*writer)->close());
}

// The media time the fakes stamp with, read from the test's clock.
struct MediaTime {
  // Not owned: the clock must outlive each fake that holds a copy of this.
  Clock* clock;
  double operator()() const { return secondsOf(clock->now()); }
};

class FakeMicrophone final : public LiveMicrophoneInput {
 public:
  explicit FakeMicrophone(MediaTime now) : now_(now) {}

  // A start while already recording succeeds without a new part, so `started` grows by one per
  // real start. The file is written before the URL is noted, so a URL in the list has its part on
  // disk.
  Result<void> start(const QUrl& url) override {
    if (recording) return {};
    if (failure) return std::unexpected(*failure);
    writePartFile(url);
    recording = true;
    started.push_back(url);
    return {};
  }
  void stop() override { recording = false; }
  bool isRecording() const override { return recording; }
  // The outer optional picks between the clock and a test's value, and the inner one passes
  // through as it is. A test can so report a fresh buffer, a buffer of a fixed time, or no time at
  // all.
  std::optional<double> lastBufferUptime() const override { return lastBuffer ? *lastBuffer : now_(); }
  void setOnBuffer(std::function<void(const CapturedAudio&)> callback) override { onBuffer = std::move(callback); }
  void setOnPartRolled(std::function<void(const QUrl&)> callback) override { onPartRolled = std::move(callback); }
  void setOnFailure(std::function<void(const Error&)> callback) override { onFailure = std::move(callback); }

  std::optional<Error> failure;
  bool recording = false;
  std::vector<QUrl> started;
  // The last buffer's time; none means a buffer has just arrived.
  std::optional<std::optional<double>> lastBuffer;
  // The callbacks are public so that a test can fire them itself, or keep a copy to fire after its
  // session has ended.
  std::function<void(const CapturedAudio&)> onBuffer;
  std::function<void(const QUrl&)> onPartRolled;
  std::function<void(const Error&)> onFailure;

 private:
  MediaTime now_;
};

class FakeDeviceAudio final : public LiveDeviceAudioInput {
 public:
  explicit FakeDeviceAudio(MediaTime now) : now_(now) {}

  // The call is counted before the delay, but `recording` and `failure` are looked at after it, so
  // what a test changes while the start is waiting still decides the outcome.
  QCoro::Task<Result<void>> start(QUrl url) override {
    ++startCalls;
    if (startDelay > Clock::Duration::zero()) {
      auto wait = now_.clock->sleep(startDelay);
      co_await wait;
    }
    if (recording) co_return Result<void>{};
    if (failure) co_return std::unexpected(*failure);
    writePartFile(url);
    recording = true;
    started.push_back(url);
    co_return Result<void>{};
  }
  void stop() override { recording = false; }
  bool isRecording() const override { return recording; }
  std::optional<double> lastBufferUptime() const override { return lastBuffer ? *lastBuffer : now_(); }
  void setOnBuffer(std::function<void(const CapturedAudio&)> callback) override { onBuffer = std::move(callback); }
  void setOnRouteChange(std::function<void(const QUrl&)> callback) override { onRouteChange = std::move(callback); }
  void setOnFailure(std::function<void(const Error&)> callback) override { onFailure = std::move(callback); }

  std::optional<Error> failure;
  bool recording = false;
  std::vector<QUrl> started;
  std::optional<std::optional<double>> lastBuffer;
  std::function<void(const CapturedAudio&)> onBuffer;
  // Carries the URL of the part begun after the change, as onPartRolled does for the microphone.
  std::function<void(const QUrl&)> onRouteChange;
  // How long a start takes, on the test's clock.
  Clock::Duration startDelay{};
  int startCalls = 0;
  std::function<void(const Error&)> onFailure;

 private:
  MediaTime now_;
};

// What the fake transcriber answers to one processBufferedAudio call.
struct Reply {
  // Decides whether the rest counts: processBufferedAudio() ignores `partial` and `timings` when
  // this holds an error.
  TranscriberResult<void> result;
  QString partial;
  QList<ModelTokenTiming> timings;
};

// `partial` is the whole running text, not just what is new, because it replaces the earlier
// partial. The timings are added to those not yet consumed.
inline Reply heard(QString partial, QList<ModelTokenTiming> timings = {}) {
  return {{}, std::move(partial), std::move(timings)};
}
// `superseded` marks the error of a transcriber that another session has displaced, which the
// controller treats differently from an ordinary failure.
inline Reply broken(QString message, bool superseded = false) {
  return {std::unexpected(TranscriberError(RemoteTranscriberError{std::move(message), superseded})), {}, {}};
}

class FakeTranscriber final : public LiveTranscriber {
 public:
  explicit FakeTranscriber(Clock& clock) : clock_(clock) {}

  QCoro::Task<TranscriberResult<void>> start() override {
    if (startDelay > Clock::Duration::zero()) {
      auto wait = clock_.sleep(startDelay);
      co_await wait;
    }
    co_return startResult;
  }
  TranscriberResult<void> appendAudio(const CapturedAudio& buffer) override {
    appended.push_back(buffer);
    return {};
  }
  QCoro::Task<TranscriberResult<void>> processBufferedAudio() override {
    ++processCalls;
    // With no reply queued, the last partial is repeated without timings, so a cycle the test did
    // not script adds no segment.
    Reply reply = replies.empty() ? heard(partial_) : replies.front();
    if (!replies.empty()) replies.pop_front();
    // A failed reply leaves the partial text and the waiting timings as they were, and the next
    // good reply builds on them.
    if (reply.result) {
      partial_ = reply.partial;
      timings_.append(reply.timings);
    }
    co_return reply.result;
  }
  QString getPartialTranscript() const override { return partial_; }
  // Hands each timing out once: a second call before new ones arrive returns an empty list.
  QList<ModelTokenTiming> consumeTokenTimings() override { return std::exchange(timings_, {}); }
  void setLanguageModel(const QString& path) override { languageModels.append(path); }
  QCoro::Task<TranscriberResult<QString>> finish() override {
    // Answers on a later turn, as the service does.
    const NextTurn turn;
    co_await turn;
    ++finishes;
    // These appear only once finish() has completed, so the caller has to consume timings again
    // afterwards to get the last words.
    timings_.append(finalTimings);
    co_return partial_;
  }
  QCoro::Task<> release() override {
    ++releases;
    co_return;
  }

  Clock::Duration startDelay{};
  TranscriberResult<void> startResult;
  std::deque<Reply> replies;
  QList<ModelTokenTiming> finalTimings;
  std::vector<CapturedAudio> appended;
  QStringList languageModels;  // as set, in order
  int processCalls = 0;
  int finishes = 0;
  int releases = 0;

 private:
  Clock& clock_;
  QString partial_;
  QList<ModelTokenTiming> timings_;
};

// Process figures that tests change between samples. The memory is 300 × 1048576 bytes, which a
// sample reports as 300 MB.
struct FakeMetrics {
  double uptime = 1000;
  double cpu = 10;
  quint64 resident = 300ull * 1048576;
  std::optional<double> load = 1.25;
};

// Makes several passes, since an event handled in one can post work for the next. The count is
// fixed, so this returns even if events keep coming, but it does not wait for other threads.
inline void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class LiveModeControllerTest : public ManualClockTest {
 protected:
  // The status store has to exist before makeController(), which hands the controller a plain
  // pointer to it.
  void SetUp() override {
    ManualClockTest::SetUp();
    ASSERT_TRUE(privateDir.isValid());
    status = std::make_unique<StatusStore>(clock);
    // The microphone alone unless a test says otherwise.
    store.setMicrophoneEnabled(true);
    store.setSystemAudioEnabled(false);
    controller = makeController();
  }

  // The controller goes first, while the clock, the stores and the status it points to are still
  // alive.
  void TearDown() override {
    controller.reset();
    PerformanceProbe::resetForTesting();
    ManualClockTest::TearDown();
  }

  // Each call points `microphone` and `deviceAudio` at the new controller's fakes. The old
  // pointers are lost, and the old fakes belong to the earlier controller.
  std::unique_ptr<LiveModeController> makeController() {
    LiveModeController::Parts parts;
    auto mic = std::make_unique<FakeMicrophone>(MediaTime{&clock});
    auto device = std::make_unique<FakeDeviceAudio>(MediaTime{&clock});
    microphone = mic.get();
    deviceAudio = device.get();
    parts.microphone = std::move(mic);
    parts.deviceAudio = std::move(device);
    // The delay and the error are read when the controller asks for a transcriber, so a test may
    // set them after SetUp() but before the model opens. The vector shares ownership, which keeps
    // a transcriber readable after the controller has let go of it.
    parts.transcribers = [this](const QUuid&) {
      auto made = std::make_shared<FakeTranscriber>(clock);
      made->startDelay = transcriberStartDelay;
      if (transcriberStartError) made->startResult = std::unexpected(TranscriberError(*transcriberStartError));
      transcribers.push_back(made);
      return made;
    };
    parts.mediaClock = MediaTime{&clock};
    parts.metrics = LiveProcessMetrics{
        .uptimeSeconds = [this] { return metrics.uptime; },
        .processCPUSeconds = [this] { return metrics.cpu; },
        .residentMemoryBytes = [this] { return metrics.resident; },
        .loadAverage = [this] { return metrics.load; },
        .thermalState = [] { return QStringLiteral("unknown"); },
    };
    parts.privateFolder = [this]() -> Result<QString> { return privateDir.path(); };
    // Looks `exporter` up at the time of the call, so a test can replace it while a session is
    // already running.
    parts.exportAudio = [this](const QList<RecordedAudioPart>& list, const QUrl& output) {
      return exporter(list, output);
    };
    // Mixed at once, so that a cycle runs within the clock's advance.
    parts.mixAudio = [](std::vector<AudioChunk> chunks, std::optional<double> after) {
      return QtFuture::makeReadyFuture(mixPendingAudio(chunks, after, LiveModeController::transcriberSampleRate));
    };
    parts.traceMark = [this](const QString& line) { traces << line; };
    parts.documentLanguageModels = [this](QString documentId, DocumentDriverPtr driver) {
      return buildLanguageModel(std::move(documentId), std::move(driver));
    };
    parts.replayOutputs = [this] {
      auto output = std::make_unique<FakeAudioOutput>();
      outputs.push_back(output.get());
      return output;
    };
    auto made = std::make_unique<LiveModeController>(std::move(parts), clock);
    made->setStore(&store);
    made->setDocuments(&documents);
    made->setStatus(status.get());
    made->setSettings(&settings);
    return made;
  }

  // The open document's language model as the fake builds it: "/models/<document id>.arpa", or
  // the failure when one is set, after `languageModelDelay` on the test's clock.
  QCoro::Task<Result<QString>> buildLanguageModel(QString documentId, DocumentDriverPtr) {
    // Noted before the delay, so a request counts from the moment it is made. The failure is read
    // after the delay and can still be set while the build waits.
    languageModelRequests << documentId;
    if (languageModelDelay > Clock::Duration::zero()) {
      auto wait = clock.sleep(languageModelDelay);
      co_await wait;
    }
    if (languageModelFailure) co_return std::unexpected(Error{*languageModelFailure});
    co_return QStringLiteral("/models/%1.arpa").arg(documentId);
  }

  // The status history, oldest first.
  QStringList posted() const {
    QStringList messages;
    // Prepending turns the store's newest-first list round, so last() is the latest message.
    for (const StatusEvent& event : status->events()) messages.prepend(event.message);
    return messages;
  }

  // A folder that does not exist yet gives an empty list, the same as one whose parts have been
  // removed.
  QStringList partFiles() const {
    return QDir(privateDir.filePath(QStringLiteral("live-audio"))).entryList(QDir::Files);
  }

  // Starts with the microphone only and lets the speech model open.
  void startListening() {
    store.setMicrophoneEnabled(true);
    store.setSystemAudioEnabled(false);
    controller->start();
    // The speech model is opened on a timer, so the clock has to move before a transcriber exists.
    advance(0.02);
    settle();
    ASSERT_TRUE(controller->hasTranscriber());
  }

  // The newest transcriber. One must have been made already, since back() on an empty vector is
  // undefined.
  FakeTranscriber& transcriber() { return *transcribers.back(); }

  // One chunk of half a second, just captured.
  void capture(float value = 0.2f) {
    AudioChunk chunk{.sampleRate = 48000, .channels = {}, .capturedAtUptime = secondsOf(clock.now())};
    chunk.channels.emplace_back(24000, value);
    // Goes straight into the pending audio, past the recorders' onBuffer. The chunk's 24000
    // samples at 48 kHz make the half second.
    controller->pending().append(std::move(chunk));
  }

  void stopAndWait(const std::optional<QString>& message = std::nullopt) {
    // The spy is attached before stop(), so the signal is caught even if it is emitted during the
    // call.
    QSignalSpy finished(controller.get(), &LiveModeController::stopFinished);
    controller->stop(message);
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
  }

  std::optional<LoadedLiveSession> load(const QUrl& folder) const { return LiveSessionStore::loadSession(folder); }

  QTemporaryDir privateDir;
  LiveModeStore store;
  DocumentStore documents;
  SettingsStore settings;
  std::unique_ptr<StatusStore> status;
  FakeMicrophone* microphone = nullptr;
  FakeDeviceAudio* deviceAudio = nullptr;
  std::vector<std::shared_ptr<FakeTranscriber>> transcribers;
  Clock::Duration transcriberStartDelay{};
  std::optional<RemoteTranscriberError> transcriberStartError;
  QStringList languageModelRequests;
  Clock::Duration languageModelDelay{};
  std::optional<QString> languageModelFailure;
  FakeMetrics metrics;
  // The real export by default, so the part files have to hold audio that can be decoded.
  std::function<Result<void>(const QList<RecordedAudioPart>&, const QUrl&)> exporter = exportSessionAudio;
  QStringList traces;
  // The outputs the replay players made, oldest first; each lives as long as its player.
  std::vector<FakeAudioOutput*> outputs;
  // Declared last and so destroyed first, before the members it points to.
  std::unique_ptr<LiveModeController> controller;
};

// Where a saved session's audio is: in its own folder, at an outside path the manifest names,
// nowhere, or in its folder as a file that cannot be decoded.
enum class SavedAudio { kept, imported, none, unreadable };

// Saved sessions to review, and the review's output.
class LiveReviewTest : public LiveModeControllerTest {
 protected:
  // A stopped session with one line of transcript, the goals "recall" and "practise", and
  // `seconds` of tone kept in its folder or imported from elsewhere.
  QUrl savedSession(const QString& title, SavedAudio audio = SavedAudio::kept, double seconds = 2) {
    auto created = LiveSessionStore::create(title, QString());
    EXPECT_TRUE(created);
    LiveSessionStore& session = **created;
    session.appendTranscript(LiveTranscriptSegment(QUuid::createUuid(), 0, 900, title));
    EXPECT_TRUE(session.updateIntent(title, {QStringLiteral("recall"), QStringLiteral("practise")}));
    const QString folder = session.folder().toLocalFile();
    const AudioSignals::Tone tone{.seconds = seconds, .sampleRate = 24000};
    if (audio == SavedAudio::kept) {
      EXPECT_TRUE(AudioSignals::writeTone(folder + QStringLiteral("/audio.wav"), tone));
      session.manifest().audioFile = QStringLiteral("audio.wav");
    } else if (audio == SavedAudio::imported) {
      const QString recording = TestEnvironment::home() + QStringLiteral("/%1.wav").arg(title);
      EXPECT_TRUE(AudioSignals::writeTone(recording, tone));
      session.manifest().importedAudioPath = recording;
    } else if (audio == SavedAudio::unreadable) {
      QFile text(folder + QStringLiteral("/audio.wav"));
      EXPECT_TRUE(text.open(QIODevice::WriteOnly));
      text.write("not audio");
      session.manifest().audioFile = QStringLiteral("audio.wav");
    }
    // Written once here, after the chosen case has edited the manifest, so the audio entry reaches
    // the disk.
    session.writeManifest();
    session.finish(900, LiveSessionManifest::Status::stopped);
    advance(1);  // the next folder is newer
    return session.folder();
  }

  // Lets the file's blocks go by, 10 ms of clock each, until the file session has ended (or
  // `blocks` have gone when given), then lets a review it opens finish loading.
  void drive(int blocks = -1) {
    // The cap ends a file session that would never finish: 100000 blocks of 10 ms are 1000 seconds
    // of clock.
    for (int i = 0; (blocks < 0 || i < blocks) && i < 100000; ++i) {
      settle();
      if (!controller->isFileSession()) break;
      advance(0.01);
    }
    settle();
    if (blocks < 0) {
      ASSERT_TRUE(waitUntil([this] { return !store.replayLoading(); }));
    }
  }

  void replayAndWait(const std::optional<QUrl>& folder) {
    controller->replay(folder);
    ASSERT_TRUE(waitUntil([this] { return !store.replayLoading(); }));
  }

  // Plays `seconds` of the review's output and lets the position timer tick once.
  void play(double seconds) {
    ASSERT_FALSE(outputs.empty());
    // Takes the newest output, so a review must have been opened first. The count is in frames:
    // half a second asks for half of sampleRate.
    outputs.back()->pull(qint64(seconds * AudioOutput::sampleRate));
    advance(0.1);
  }
};
