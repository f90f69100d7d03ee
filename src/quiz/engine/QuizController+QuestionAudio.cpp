#include "quiz/engine/QuizController.h"

#include "persistence/AppDataFolder.h"
#include "persistence/SettingsStore.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

namespace {
// The platform voice's rate for questions: a little under its normal speed, 0.5 once quantised.
constexpr float platformQuestionRate = 0.48f;

const QString kokoroCacheErrorDomain = QStringLiteral("QuizController.KokoroCache");

// Runs one synthesis for everyone waiting on its key; the entry goes when the synthesis ends.
QCoro::Task<> runKokoroGeneration(QCoro::Task<Result<QString>> synthesis,
                                  std::shared_ptr<QPromise<Result<QString>>> promise, std::function<void()> ended) {
  const Result<QString> outcome = co_await synthesis;
  ended();
  promise->addResult(outcome);
  promise->finish();
}
}  // namespace

QuizController::QuizController() : QuizController(QuizSpeechServices()) {}

QuizController::QuizController(QuizSpeechServices services)
    : speechTranscriber(std::make_unique<GoogleCloudSpeechTranscriber>(services.capture, services.clock)),
      ttsPlayer(std::make_unique<GoogleCloudQuizTTSPlayer>(services)),
      lifetime_(std::make_unique<QObject>()) {}

QuizController::~QuizController() = default;

void QuizController::setHttpClient(HttpClient* http) { ttsPlayer->setHttpClient(http); }

void QuizController::bindAudioStore(const QuizRuntime& runtime) {
  if (boundAudioStore_ && boundAudioStore_ == runtime.quiz) return;
  boundAudioStore_ = runtime.quiz;
  ttsPlayer->onUpdate = [store = QPointer<QuizStore>(runtime.quiz)](bool playing, double currentTime, double duration,
                                                                    float rate) {
    if (!store) return;
    store->setLiveAudioPlaying(playing);
    store->setLiveAudioCurrentTime(currentTime);
    store->setLiveAudioDuration(duration);
    store->setLiveAudioRate(rate);
  };
}

Result<QString> QuizController::kokoroCacheDirectory() {
  // A cache in the shared temporary folder could be read or replaced by another user: without a
  // data folder of our own there is no cache, and questions are spoken by the platform voice.
  const std::optional<QString> folder = AppDataFolder::ownFolder();
  if (!folder) return fail(kokoroCacheErrorDomain, 1, QStringLiteral("Missing Application Support directory"));
  return QDir(*folder).filePath(QStringLiteral("quiz-kokoro-cache"));
}

std::optional<QString> QuizController::existingKokoroCacheURL(const QString& key) {
  const Result<QString> folder = kokoroCacheDirectory();
  if (!folder) return std::nullopt;
  return QDir(*folder).filePath(stableHash(key) + QStringLiteral(".wav"));
}

Result<QString> QuizController::kokoroCacheFileURL(const QString& key) {
  const Result<QString> folder = kokoroCacheDirectory();
  if (!folder) return std::unexpected(folder.error());
  if (!QDir().mkpath(*folder))
    return fail(QStringLiteral("Could not create the question audio folder %1").arg(*folder));
  return QDir(*folder).filePath(stableHash(key) + QStringLiteral(".wav"));
}

QCoro::Task<Result<QString>> QuizController::cachedKokoroAudio(QString text, QString voice, QString key) {
  auto synthesizing = ttsPlayer->synthesizeKokoroFile(text, voice, 1.0f);
  const Result<QString> made = co_await synthesizing;
  if (!made) co_return std::unexpected(made.error());
  // The synthesis's own folder goes whatever happens next.
  const QString madeFolder = QFileInfo(*made).absolutePath();
  const Result<QString> target = kokoroCacheFileURL(key);
  if (!target) {
    QDir(madeFolder).removeRecursively();
    co_return std::unexpected(target.error());
  }
  // A file already there is the same audio: the key names what is said and by which voice.
  if (!QFileInfo::exists(*target) && !QFile::copy(*made, *target)) {
    QDir(madeFolder).removeRecursively();
    co_return fail(QStringLiteral("Could not keep the question audio in %1").arg(*target));
  }
  QDir(madeFolder).removeRecursively();
  co_return *target;
}

void QuizController::speakQuestionNatively(const QString& text, QuizStore* quiz) {
  ttsPlayer->speakNative(text, std::nullopt, platformQuestionRate);
  if (quiz) quiz->setQuestionAudioLoading(false);
}

bool QuizController::playCachedQuestionAudio(const QString& file, const QString& text, QuizStore* quiz) {
  const Result<void> played = ttsPlayer->playFile(file, false, 1.0f);
  if (!played) {
    speakQuestionNatively(text, quiz);
    return false;
  }
  if (quiz) quiz->setQuestionAudioLoading(false);
  return true;
}

QCoro::Task<> QuizController::speakQuestion(QString text, QuizQuestionState question, QuizRuntime runtime) {
  if (runtime.prepareAudioOutput) runtime.prepareAudioOutput();
  ttsPlayer->onPlaybackFinished = nullptr;
  const QString provider = runtime.settings ? runtime.settings->quizTTSProvider() : QString();
  if (provider == QLatin1String("google-tts")) {
    QPointer<QObject> alive = lifetime_.get();
    const QString key = runtime.resolvedGoogleAPIKey ? runtime.resolvedGoogleAPIKey() : QString();
    auto speaking = ttsPlayer->speak(text, key, runtime.settings->googleTTSVoice());
    const Result<void> spoken = co_await speaking;
    if (!alive) co_return;
    if (spoken) {
      if (runtime.quiz) runtime.quiz->setQuestionAudioLoading(false);
    } else {
      speakQuestionNatively(text, runtime.quiz);
    }
    co_return;
  }
  if (provider == QLatin1String("kokoro")) {
    auto playing = playKokoroQuestion(text, question, runtime);
    co_await playing;
    co_return;
  }
  speakQuestionNatively(text, runtime.quiz);
}

QCoro::Task<> QuizController::playKokoroQuestion(QString text, QuizQuestionState question, QuizRuntime runtime) {
  const QString key = questionAudioContentKey(QStringLiteral("question"), QString(), question, runtime);
  if (const auto cached = existingKokoroCacheURL(key); cached && QFileInfo::exists(*cached)) {
    playCachedQuestionAudio(*cached, text, runtime.quiz);
    co_return;
  }
  // Once more, right before joining or starting a synthesis: another request may have just kept it.
  if (const auto cached = existingKokoroCacheURL(key); cached && QFileInfo::exists(*cached)) {
    playCachedQuestionAudio(*cached, text, runtime.quiz);
    co_return;
  }

  QPointer<QObject> alive = lifetime_.get();
  const quint64 stopsBefore = ttsPlayer->stopRequests();
  QFuture<Result<QString>> generation = kokoroGenerationTasks_.value(key);
  if (!kokoroGenerationTasks_.contains(key)) {
    auto promise = std::make_shared<QPromise<Result<QString>>>();
    generation = promise->future();
    promise->start();
    // In the table before it starts: a synthesis that fails at once removes its entry at once.
    kokoroGenerationTasks_.insert(key, generation);
    const QString voice = runtime.settings ? runtime.settings->kokoroVoice() : QString();
    runKokoroGeneration(cachedKokoroAudio(text, voice, key), promise, [this, alive, key] {
      if (alive) kokoroGenerationTasks_.remove(key);
    });
  }
  const Result<QString> file = co_await generation;
  if (!alive) co_return;
  // Stopped while the audio was being made (the turn ended, the quiz moved on): it is not played.
  if (ttsPlayer->stopRequests() != stopsBefore) {
    if (runtime.quiz) runtime.quiz->setQuestionAudioLoading(false);
    co_return;
  }
  if (!file) {
    speakQuestionNatively(text, runtime.quiz);
    co_return;
  }
  playCachedQuestionAudio(*file, text, runtime.quiz);
}
