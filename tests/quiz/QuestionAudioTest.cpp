// Question audio: the engine the quiz speech setting names, the Kokoro cache with the real model
// service (built in build/bin), and the platform voice that every failure falls back to.
#include "app/state/StatusStore.h"
#include "model_service/ModelServicePaths.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/LocalSpeechFake.h"
#include "narration/speech/SpeechPreparation.h"
#include "persistence/SettingsStore.h"
#include "platform/audio/AudioFileReader.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"
#include "quiz/engine/QuizController.h"
#include "support/FakeHttpServer.h"
#include "support/FakeSpeakers.h"
#include "support/ScopedEnvironment.h"
#include "support/TestEnvironment.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The real model service, with every Kokoro request and voice fetch noted on its way.
class RecordedSpeech final : public LocalSpeechService {
 public:
  // What one Kokoro request carried, apart from its language, which is passed on but not kept.
  struct Call {
    QString text;
    QString voice;
    float speed = 0;
    QString output;
  };

  // Takes over the wrapped service, which lives as long as this recorder does.
  explicit RecordedSpeech(std::unique_ptr<LocalSpeechService> service) : service_(std::move(service)) {}

  QCoro::Task<LocalSpeechResult> synthesizeKokoro(QString text, QString voice, float speed, QString output,
                                                  QString language) override {
    // Noted before the work is handed on, so a request counts even while it is running or when it
    // fails. The parameters are taken by value and live in the coroutine's frame, which keeps them
    // valid across the await.
    calls.append({text, voice, speed, output});
    auto synthesizing = service_->synthesizeKokoro(text, voice, speed, output, language);
    co_return co_await synthesizing;
  }
  // Passed on without a note: the tests count Kokoro requests and voice fetches.
  QCoro::Task<LocalSpeechResult> synthesizeSupertonic(QString text, QString voice, QString language, qint64 totalSteps,
                                                      float speed, QString output) override {
    auto synthesizing = service_->synthesizeSupertonic(text, voice, language, totalSteps, speed, output);
    co_return co_await synthesizing;
  }
  bool isVoiceInstalled(const QString& voice) override { return service_->isVoiceInstalled(voice); }
  QCoro::Task<LocalSpeechResult> ensureVoiceDownloaded(QString voice) override {
    // The note is of the request and says nothing about whether the fetch succeeded.
    downloads.append(voice);
    auto downloading = service_->ensureVoiceDownloaded(voice);
    co_return co_await downloading;
  }

  QList<Call> calls;
  QStringList downloads;

 private:
  std::unique_ptr<LocalSpeechService> service_;
};

// The id and the correct index do not matter to the cache; the prompt and options are what is
// spoken. Each call returns an equal question, so separate calls lead to the same cache file while
// the settings stay the same.
QuizQuestionState organelleQuestion() {
  QuizQuestionState question;
  question.id = "q-1";
  question.prompt = "Which organelle makes most of a cell's ATP?";
  question.options = {"Mitochondria", "Ribosome", "Golgi body", "Nucleus"};
  question.correctIndex = 0;
  return question;
}

// A file that cannot be opened counts as 0 seconds, so a length check on it fails instead of
// reading through an empty result.
double wavSeconds(const QString& path) {
  const auto reader = AudioFileReader::open(path);
  return reader ? (*reader)->duration() : 0;
}

// A quiz controller and the stores of one quiz, speaking through `speech`.
class QuestionAudioFixture : public ::testing::Test {
 protected:
  // The controller goes before the services the derived fixtures hold.
  void TearDown() override { controller.reset(); }

  // Builds the controller around `speech`, points the runtime at this fixture's stores and binds
  // it. The provider and voice may be set afterwards, since they are looked up for each question.
  void start(std::shared_ptr<LocalSpeechService> speech) {
    controller = std::make_unique<QuizController>(
        QuizSpeechServices{.localSpeech = std::move(speech), .outputs = speakers.factory(), .clock = &clock});
    runtime.settings = &settings;
    runtime.quiz = &quiz;
    runtime.status = &status;
    // A key is present by default, so a Google request gets as far as the server unless a test
    // replaces this function.
    runtime.resolvedGoogleAPIKey = [] { return QString("secret-key-123"); };
    controller->bindAudioStore(runtime);
  }

  // Speaks the question as the read-aloud action does and waits until the speaking is done.
  bool speakQuestion(const QuizQuestionState& question) {
    // Raised here as the action would do it, so that finding it lowered afterwards proves the
    // speaking cleared it.
    quiz.setQuestionAudioLoading(true);
    auto speaking = controller->speakQuestion(QuizController::spokenQuestionText(question), question, runtime);
    // False means the wait gave up; callers assert on it so that a hang ends the test.
    return waitUntil([&] { return speaking.isReady(); });
  }

  // The path is worked out from the settings at the time of the call. After a change of voice the
  // same question gives another path, so a test that needs the earlier one must keep it.
  QString cacheFile(const QuizQuestionState& question) const {
    const QString key = QuizController::questionAudioContentKey("question", "", question, runtime);
    return TestEnvironment::dataHome() + "/Tarnwick/quiz-kokoro-cache/" + QuizController::stableHash(key) + ".wav";
  }

  // Three things together: native speech is in use, at the rate of 0.5, and the loading flag is
  // down.
  bool spokenByThePlatformVoice() const {
    return controller->ttsPlayer->usingNativeSpeech() && controller->ttsPlayer->rate() == 0.5f &&
           !quiz.questionAudioLoading();
  }

  ManualClock clock;
  FakeSpeakers speakers;
  SettingsStore settings;
  QuizStore quiz;
  StatusStore status;
  QuizRuntime runtime;
  // Members of a derived fixture are destroyed before those of this base, so being declared last
  // is not enough to let the controller go first; TearDown has to reset it.
  std::unique_ptr<QuizController> controller;
};

// Runs against the built service program, with a local server in place of the model hub, and keeps
// the recorder at hand to see which requests got through the cache.
class QuestionAudioTest : public QuestionAudioFixture {
 protected:
  void SetUp() override {
    // Set before the client exists, so that the client and whatever it launches find the local
    // hub.
    environment.set("TARNWICK_MODEL_HUB_BASE_URL", hub.baseUrl().toString());
    TarnwickModelServiceClient::Options options;
    options.applicationExecutable = QStringLiteral(TARNWICK_BINARY_DIR "/bin/tarnwick");
    options.log = [](const QString&) {};
    client = std::make_unique<TarnwickModelServiceClient>(options);
    // The controller shares this recorder, while the fixture keeps its concrete type to read the
    // notes.
    speech = std::make_shared<RecordedSpeech>(LocalSpeechService::modelService(*client));
    start(speech);
    settings.setQuizTTSProvider("kokoro");
    settings.setKokoroVoice("af_heart");
  }

  // The wait comes first because QCoro::waitFor has no time limit of its own; once the task is
  // ready, it just hands over the result.
  Result<QString> synthesize(const QString& text, const QString& voice, float speed) {
    auto synthesizing = controller->ttsPlayer->synthesizeKokoroFile(text, voice, speed);
    if (!waitUntil([&] { return synthesizing.isReady(); })) return fail("the synthesis hung");
    return QCoro::waitFor(synthesizing);
  }

  ScopedEnvironment environment;
  FakeHttpServer hub;
  std::unique_ptr<TarnwickModelServiceClient> client;
  // Wraps a service built on `client`, so it must go first: it is declared after the client, and
  // the controller's share of it is released in TearDown.
  std::shared_ptr<RecordedSpeech> speech;
};

// Uses a scripted speech service on the manual clock, which can fail or hold back a result on
// demand, and a local server in place of Google's speech service.
class QuestionAudioFallbackTest : public QuestionAudioFixture {
 protected:
  void SetUp() override {
    environment.set("TARNWICK_GOOGLE_TTS_BASE_URL", server.baseUrl().toString());
    speech = std::make_shared<LocalSpeechFake>(clock);
    start(speech);
  }

  ScopedEnvironment environment;
  FakeHttpServer server;
  std::shared_ptr<LocalSpeechFake> speech;
};

}  // namespace

TEST_F(QuestionAudioTest, KokoroAudioIsKeptUnderItsContentHashAndReplayedFromTheCache) {
  const QuizQuestionState question = organelleQuestion();
  ASSERT_TRUE(speakQuestion(question));
  ASSERT_EQ(speech->calls.size(), 1);
  const RecordedSpeech::Call call = speech->calls.first();
  EXPECT_EQ(call.voice, "af_heart");
  EXPECT_FLOAT_EQ(call.speed, 1.0f);
  EXPECT_EQ(call.text, SpeechPreparation::normalizeForSpeech(QuizController::spokenQuestionText(question)));
  // The result has moved to the cache by now, so the temporary folder must not be left behind.
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(call.output).absolutePath())) << "the synthesis's own folder is gone";

  const QString cached = cacheFile(question);
  ASSERT_TRUE(QFileInfo::exists(cached)) << cached.toStdString();
  EXPECT_GT(wavSeconds(cached), 1.0);
  const auto reader = AudioFileReader::open(cached);
  ASSERT_TRUE(reader);
  EXPECT_EQ((*reader)->sampleRate(), 24000) << "spoken by the English voice narration uses";
  EXPECT_FALSE(quiz.questionAudioLoading());
  ASSERT_NE(controller->ttsPlayer->player(), nullptr);
  EXPECT_TRUE(controller->ttsPlayer->isPlaying());
  // The player's length equals that of the cached file, which ties what is playing to that file.
  EXPECT_NEAR(controller->ttsPlayer->duration(), wavSeconds(cached), 1e-6);
  EXPECT_TRUE(quiz.liveAudioPlaying()) << "the player reports into the bound store";

  // Asked again, the cached file plays at once, without the service.
  QuizQuestionState sameWords = question;
  // The key is made from the words and the voice. The id and page are changed to show that they
  // play no part in it.
  sameWords.id = "another-id";
  sameWords.pageIndex = 7;
  ASSERT_TRUE(speakQuestion(sameWords));
  EXPECT_EQ(speech->calls.size(), 1);
  EXPECT_TRUE(controller->ttsPlayer->isPlaying());
  EXPECT_FALSE(quiz.questionAudioLoading());

  // Another voice is other audio: synthesised again under a new name, the first file kept.
  settings.setKokoroVoice("bf_emma");
  // The reply is queued before the question is asked, because the missing voice is requested from
  // the hub in the middle of speaking.
  hub.enqueue("/FluidInference/kokoro-82m-coreml/resolve/main/voices/bf_emma.bin",
              {200, QByteArray(100001, 'v'), "application/octet-stream"});
  ASSERT_TRUE(speakQuestion(question));
  ASSERT_EQ(speech->calls.size(), 2);
  // The list holds this one voice, so the default voice used earlier needed no fetch.
  EXPECT_EQ(speech->downloads, QStringList{"bf_emma"}) << "a missing voice is fetched before it speaks";
  EXPECT_EQ(speech->calls.last().voice, "bf_emma");
  EXPECT_NE(cacheFile(question), cached);
  EXPECT_TRUE(QFileInfo::exists(cacheFile(question)));
  EXPECT_TRUE(QFileInfo::exists(cached));

  // A setting that names no voice speaks with the default one, and plays the default one's file:
  // what Emma said is not served under it.
  settings.setKokoroVoice(" BF_Emma");
  // With its leading space and capitals the name matches no voice. The key is built from the voice
  // that will really speak, not from the stored text, so the very first file is found again.
  ASSERT_TRUE(speakQuestion(question));
  EXPECT_EQ(speech->calls.size(), 2) << "the default voice's file plays";
  EXPECT_EQ(cacheFile(question), cached);
}

TEST_F(QuestionAudioTest, TwoRequestsForTheSameQuestionShareOneSynthesis) {
  const QuizQuestionState question = organelleQuestion();
  const QString text = QuizController::spokenQuestionText(question);
  quiz.setQuestionAudioLoading(true);
  auto first = controller->speakQuestion(text, question, runtime);
  // Started before the event loop has run, while the first request is still at work. Without
  // sharing, both would miss the cache and synthesise the same words.
  auto second = controller->speakQuestion(text, question, runtime);
  const QString key = QuizController::questionAudioContentKey("question", "", question, runtime);
  // The key is listed once for both requests and leaves the list when the synthesis ends; one left
  // behind would keep later requests tied to finished work.
  EXPECT_EQ(controller->kokoroSynthesesInFlight(), QStringList{key});
  ASSERT_TRUE(waitUntil([&] { return first.isReady() && second.isReady(); }));
  EXPECT_EQ(speech->calls.size(), 1);
  EXPECT_TRUE(controller->kokoroSynthesesInFlight().isEmpty());
  EXPECT_TRUE(QFileInfo::exists(cacheFile(question)));
  EXPECT_TRUE(controller->ttsPlayer->isPlaying());
  EXPECT_FALSE(quiz.questionAudioLoading());
}

TEST_F(QuestionAudioTest, AKokoroFileIsMadeInAPrivateFolderWithAVoiceAndSpeedTheServiceKnows) {
  // Speeds are held between 0.5 and 2.0: 3.0 is sent as 2.0, and 0.2 further down as 0.5.
  const auto fast = synthesize("**Photosynthesis** makes sugar from light.", "zz_unknown", 3.0f);
  ASSERT_TRUE(fast) << fast.error().message.toStdString();
  const auto slow = synthesize("**Photosynthesis** makes sugar from light.", "af_heart", 0.2f);
  ASSERT_TRUE(slow) << slow.error().message.toStdString();
  ASSERT_EQ(speech->calls.size(), 2);
  EXPECT_EQ(speech->calls[0].voice, "af_heart") << "an unknown voice is the default one";
  EXPECT_FLOAT_EQ(speech->calls[0].speed, 2.0f);
  EXPECT_FLOAT_EQ(speech->calls[1].speed, 0.5f);
  // The asterisks are taken out before the text reaches the service, which would otherwise be
  // handed the markup.
  EXPECT_EQ(speech->calls[0].text, "Photosynthesis makes sugar from light.");
  EXPECT_TRUE(speech->downloads.isEmpty());
  // From speed 2.0 to 0.5 the ideal ratio is 4; asking for 2.5 leaves room for audio that does not
  // stretch exactly with the speed.
  EXPECT_GT(wavSeconds(*slow), 2.5 * wavSeconds(*fast));

  const QFileInfo file(*fast);
  // Unlike the question path, this call leaves the file in its temporary folder for the caller.
  EXPECT_EQ(file.fileName(), "chunk-000.wav");
  const QFileInfo folder(file.absolutePath());
  EXPECT_TRUE(folder.fileName().startsWith("quiz-kokoro-prefetch-"));
  EXPECT_EQ(folder.absolutePath(), *ModelServicePaths::outputFolder());
  EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());

  // Asterisks and white space normalise to nothing. That is refused before the service is asked,
  // so the count below stays at two.
  const auto nothing = synthesize(" ** \n ", "af_heart", 1.0f);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), (Error{"No text to synthesize", "GoogleCloudQuizTTSPlayer", 10}));
  EXPECT_EQ(speech->calls.size(), 2);
}

TEST_F(QuestionAudioTest, AnySettingButTheTwoEnginesSpeaksWithThePlatformVoiceAndWritesNoFile) {
  // Compared as stored: a differently written engine name is no engine.
  for (const QString provider : {"", "platform", "Kokoro", "GOOGLE-TTS", " kokoro"}) {
    SCOPED_TRACE(provider.toStdString());
    // Case and spaces are significant here: " kokoro" is not trimmed into the engine's name.
    settings.setQuizTTSProvider(provider);
    ASSERT_TRUE(speakQuestion(organelleQuestion()));
    EXPECT_TRUE(spokenByThePlatformVoice());
  }
  EXPECT_TRUE(speech->calls.isEmpty());
  // The folder itself is absent, so the engine is chosen before anything prepares the cache.
  EXPECT_FALSE(QFileInfo::exists(TestEnvironment::dataHome() + "/Tarnwick/quiz-kokoro-cache"));
}

// The cases share one controller and run in order, each arranging its failure on top of what the
// previous ones left. A new case must undo whatever would hide its own failure, as the later
// Kokoro cases do.
TEST_F(QuestionAudioFallbackTest, EveryFailureIsSpokenByThePlatformVoiceWithoutAWordOnTheStatusLine) {
  struct Case {
    const char* name;
    QString provider;
    std::function<void()> arrange;
  };
  const QString junk = TestEnvironment::home() + "/not-a-folder";
  // Taken before the first failure, so the comparison at the end covers all the cases.
  const QString statusLine = status.current();
  // Lives until the end of the test, because the cache checks after the loop still need the
  // unusable data folder.
  ScopedEnvironment dataHome;
  const QList<Case> cases = {
      {"the cloud voice fails", "google-tts", [&] { server.enqueue(ScriptedReply::json(500, "upstream broke")); }},
      {"there is no Google key", "google-tts", [&] { runtime.resolvedGoogleAPIKey = [] { return QString(); }; }},
      {"the Kokoro synthesis fails", "kokoro",
       [&] { speech->failure = [](const auto&) {
               return LocalSpeechFailure{"boom", "The service broke"};
             }; }},
      {"the cached file cannot be played", "kokoro",
       [&] {
         // Lifts the failure of the previous case; otherwise it could be the cause of the fallback
         // instead of the bad file.
         speech->failure = nullptr;
         QDir().mkpath(QFileInfo(cacheFile(organelleQuestion())).absolutePath());
         QFile file(cacheFile(organelleQuestion()));
         file.open(QIODevice::WriteOnly);
         // Written at the exact path the question looks up, so the lookup succeeds and the playing
         // fails. The file is closed at the end of this function, before the question is spoken.
         file.write("not audio");
       }},
      {"there is no data folder", "kokoro",
       [&] {
         // Takes away the planted file so that it cannot answer for this question.
         QFile::remove(cacheFile(organelleQuestion()));
         QFile blocker(junk);
         blocker.open(QIODevice::WriteOnly);
         // A plain file now stands at `junk`, so no folder can be made beneath it and the cache
         // has nowhere to go.
         dataHome.set("XDG_DATA_HOME", junk + "/data");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings.setQuizTTSProvider(c.provider);
    c.arrange();
    ASSERT_TRUE(speakQuestion(organelleQuestion()));
    EXPECT_TRUE(spokenByThePlatformVoice());
  }
  EXPECT_EQ(QuizController::kokoroCacheDirectory().error(),
            (Error{"Missing Application Support directory", "QuizController.KokoroCache", 1}));
  // The lookup treats the missing folder as a plain miss, while asking for the folder itself
  // reports the error.
  EXPECT_EQ(QuizController::existingKokoroCacheURL("key"), std::nullopt);
  EXPECT_EQ(status.current(), statusLine);
  EXPECT_TRUE(status.events().isEmpty());
}

TEST_F(QuestionAudioFallbackTest, AudioThatArrivesAfterTheTurnEndedIsNotPlayed) {
  settings.setQuizTTSProvider("kokoro");
  // The hold is counted on the manual clock, so the result stays out until the test advances it.
  speech->holdSeconds = 2;
  quiz.setQuestionAudioLoading(true);
  const QuizQuestionState question = organelleQuestion();
  auto speaking = controller->speakQuestion(QuizController::spokenQuestionText(question), question, runtime);
  EXPECT_FALSE(speaking.isReady());
  // Ends the turn while the synthesis is still held. The flag drops at once, without waiting for
  // the result.
  controller->stopLiveVoiceActivity(runtime);
  EXPECT_FALSE(quiz.questionAudioLoading());
  // Now the audio arrives for a turn that is over. The request must notice this after its await,
  // or it would start talking over whatever came next.
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(waitUntil([&] { return speaking.isReady(); }));
  EXPECT_EQ(controller->ttsPlayer->player(), nullptr);
  EXPECT_FALSE(controller->ttsPlayer->usingNativeSpeech()) << "no fallback either";
  EXPECT_TRUE(QFileInfo::exists(cacheFile(question))) << "the audio is kept for the next time";

  // The next request plays it from the cache.
  ASSERT_TRUE(speakQuestion(question));
  // Still the one request from before: the late audio had been stored, so this time nothing is
  // synthesised.
  EXPECT_EQ(speech->calls.size(), 1);
  EXPECT_NE(controller->ttsPlayer->player(), nullptr);
}
