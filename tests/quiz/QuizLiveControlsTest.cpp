// The live quiz's switches, with the speech player on outputs nobody listens to and the recorder on
// a capture backend without a sound server.
#include "QuizRuntimeFixture.h"
#include "assistant/LiveVoiceSessionController.h"
#include "narration/LocalSpeechFake.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"
#include "support/AudioSignals.h"
#include "support/FakeCaptureBackend.h"
#include "support/FakeSpeakers.h"
#include "support/Waiting.h"

#include <gtest/gtest.h>

class QuizLiveControlsTest : public QuizRuntimeTest {
 protected:
  void SetUp() override {
    QuizRuntimeTest::SetUp();
    capture->setSource("mic", {16000, 1});
    capture->setDefaultSource("mic");
    quiz.setQuestions({quizTestQuestion("Which organelle makes ATP?"), quizTestQuestion("What do ribosomes build?")});
    quiz.setContinuousPracticeEnabled(false);
  }
  void TearDown() override {
    controller.reset();
    QuizRuntimeTest::TearDown();
  }

  QuizRuntime liveRuntime() {
    QuizRuntime bundle = runtime();
    bundle.liveVoiceSession = &session;
    bundle.liveVoiceSessionRuntime = [this] {
      LiveVoiceSessionRuntime hooks;
      hooks.activeSTTConsumer = [this] { return activeConsumer; };
      hooks.setActiveSTTConsumer = [this](std::optional<ActiveSTTConsumer> consumer) { activeConsumer = consumer; };
      return hooks;
    };
    return bundle;
  }

  // A question being read from a file while the recorder listens for a barge-in, the microphone
  // held for the quiz.
  void readWhileListening() {
    const QString file = TestEnvironment::home() + "/question.wav";
    ASSERT_TRUE(AudioSignals::writeTone(file, {.seconds = 2}));
    ASSERT_TRUE(controller->ttsPlayer->playFile(file, false, 1.0f));
    speakers.pull(0.2);
    ASSERT_TRUE(controller->speechTranscriber->startRecording(GoogleCloudSpeechTranscriber::MeteringMode::bargeIn));
    ASSERT_TRUE(session.claim(ActiveSTTConsumer::quiz, liveRuntime().liveVoiceSessionRuntime()));
    quiz.setLiveListening(true);
    quiz.setLiveVoicePhase(QuizLiveVoicePhase::speakingQuestion);
    quiz.setLiveVoiceStatus("Reading the question");
  }

  bool questionBeingRead() const {
    const GoogleCloudQuizTTSPlayer& player = *controller->ttsPlayer;
    return (player.player() && player.player()->isPlaying()) ||
           (player.usingNativeSpeech() && player.synthesizer().isSpeaking());
  }

  std::shared_ptr<FakeCaptureBackend> capture = std::make_shared<FakeCaptureBackend>();
  FakeSpeakers speakers;
  std::unique_ptr<QuizController> controller =
      std::make_unique<QuizController>(QuizSpeechServices{.localSpeech = std::make_shared<LocalSpeechFake>(clock),
                                                          .outputs = speakers.factory(),
                                                          .capture = capture,
                                                          .clock = &clock});
  LiveVoiceSessionController session;
  std::optional<ActiveSTTConsumer> activeConsumer;
};

TEST_F(QuizLiveControlsTest, TheLiveSwitchTurnsOnThenOffEachTimeWithANewTurn) {
  const QUuid first = quiz.liveTurnID();
  controller->toggleLiveQuizMode(liveRuntime());
  EXPECT_TRUE(quiz.liveOverlayVisible());
  EXPECT_EQ(status.current(), "Live quiz mode on");
  const QUuid second = quiz.liveTurnID();
  EXPECT_NE(second, first);
  controller->toggleLiveQuizMode(liveRuntime());
  EXPECT_FALSE(quiz.liveOverlayVisible());
  EXPECT_EQ(status.current(), "Live quiz mode off");
  EXPECT_NE(quiz.liveTurnID(), second);
}

TEST_F(QuizLiveControlsTest, SwitchingLiveModeOffWhileAQuestionIsReadStopsSpeechAndMicrophone) {
  quiz.setLiveOverlayVisible(true);
  readWhileListening();
  controller->toggleLiveQuizMode(liveRuntime());
  EXPECT_EQ(controller->ttsPlayer->player(), nullptr);
  EXPECT_EQ(controller->speechTranscriber->recorder(), nullptr);
  EXPECT_EQ(session.owner(), std::nullopt);
  EXPECT_FALSE(quiz.liveListening());
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::idle);
  EXPECT_EQ(quiz.liveVoiceStatus(), "");
}

TEST_F(QuizLiveControlsTest, PausingStopsOnlyTheMicrophone) {
  quiz.setLiveOverlayVisible(true);
  readWhileListening();
  const QUuid turn = quiz.liveTurnID();
  controller->pauseLiveListening(liveRuntime());
  EXPECT_TRUE(questionBeingRead()) << "the question goes on being read";
  EXPECT_EQ(controller->speechTranscriber->recorder(), nullptr);
  EXPECT_EQ(session.owner(), std::nullopt);
  EXPECT_FALSE(quiz.liveListening());
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::idle);
  EXPECT_EQ(quiz.liveVoiceStatus(), "Microphone paused. Press Space or the mic button to resume.");
  EXPECT_EQ(status.current(), "Live quiz microphone paused");
  EXPECT_NE(quiz.liveTurnID(), turn);
  EXPECT_TRUE(quiz.liveOverlayVisible());
}

TEST_F(QuizLiveControlsTest, AdvancingNeedsTheOverlayAndAnAnsweredQuestion) {
  const struct {
    const char* name;
    bool overlay;
    bool answered;
    int index;
  } cases[] = {
      {"overlay hidden", false, true, 0},
      {"unanswered", true, false, 0},
      {"answered in live mode", true, true, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    QList<QuizQuestionState> questions = quiz.questions();
    questions[0].selectedIndex = test.answered ? std::optional<int>(0) : std::nullopt;
    quiz.setQuestions(questions);
    quiz.setIndex(0);
    quiz.setLiveOverlayVisible(test.overlay);
    controller->advanceLiveOverlayIfAnswered(liveRuntime());
    EXPECT_EQ(quiz.index(), test.index);
    EXPECT_EQ(database->recentQuizSessions(1).size(), 0);
    EXPECT_EQ(quiz.questions()[0].isAnswered(), test.answered) << "nothing skipped";
  }
}

TEST_F(QuizLiveControlsTest, ReadAloudStartsOncePressedAndStopsOnTheNextPress) {
  settings.setQuizTTSProvider("platform");
  settings.setQuizReadAloudEnabled(false);
  controller->toggleQuestionReadAloud(liveRuntime());
  EXPECT_FALSE(quiz.questionAudioLoading());
  EXPECT_FALSE(questionBeingRead());

  settings.setQuizReadAloudEnabled(true);
  quiz.setQuestionAudioLoading(true);
  controller->toggleQuestionReadAloud(liveRuntime());
  EXPECT_FALSE(questionBeingRead()) << "audio already loading: the press waits for it";

  quiz.setQuestionAudioLoading(false);
  controller->toggleQuestionReadAloud(liveRuntime());
  ASSERT_TRUE(waitUntil([&] { return !quiz.questionAudioLoading(); }));
  EXPECT_TRUE(questionBeingRead());
  controller->toggleQuestionReadAloud(liveRuntime());
  EXPECT_FALSE(questionBeingRead());
  EXPECT_FALSE(quiz.questionAudioLoading());
}

TEST_F(QuizLiveControlsTest, PracticeSwitchedOnAtTheAnsweredLastQuestionGoesOnAtOnce) {
  openDocument(
      {"Mitochondria release stored energy through cellular respiration in nearly every animal cell. "
       "Respiration consumes glucose together with oxygen and releases carbon dioxide afterwards. "
       "Ribosomes assemble proteins from amino acids following instructions from messenger molecules."});
  quiz.continuousContext = QuizController::documentPagesText(1, 1, runtime());
  quiz.continuousGenerationProvider = "local";
  QList<QuizQuestionState> questions = quiz.questions();
  questions[1].selectedIndex = 0;
  quiz.setQuestions(questions);

  controller->toggleContinuousPractice(liveRuntime());
  EXPECT_EQ(status.current(), "Continuous practice on");
  EXPECT_EQ(quiz.questions().size(), 2) << "not on the last question: only the switch";
  controller->toggleContinuousPractice(liveRuntime());
  EXPECT_EQ(status.current(), "Continuous practice off");
  EXPECT_FALSE(quiz.continuousPracticeEnabled());

  quiz.setIndex(1);
  controller->toggleContinuousPractice(liveRuntime());
  EXPECT_TRUE(quiz.continuousPracticeEnabled());
  EXPECT_GT(quiz.questions().size(), 2);
  EXPECT_EQ(quiz.index(), 2);
}
