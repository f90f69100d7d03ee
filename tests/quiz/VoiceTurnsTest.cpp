// Ending voice turns and leaving the quiz, with the recorder on a capture backend without a sound
// server and the speech player on outputs nobody listens to.
#include "app/state/UIStore.h"
#include "assistant/LiveVoiceSessionController.h"
#include "narration/LocalSpeechFake.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"
#include "quiz/engine/QuizController.h"
#include "support/AudioSignals.h"
#include "support/FakeCaptureBackend.h"
#include "support/FakeSpeakers.h"
#include "support/TestEnvironment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Both questions in the store share this prompt and these options, so only the id passed in tells
// one from the other.
QuizQuestionState voiceTurnQuestion(const QString& id) {
  QuizQuestionState question;
  question.id = id;
  question.prompt = "Where is ATP made?";
  question.options = {"Mitochondria", "Nucleus"};
  return question;
}

// The fields a voice turn touches, to tell whether anything changed.
struct VoiceTurnFields {
  // The turn's ID is part of the comparison, so starting a new turn counts as a change even when
  // phase, status and listening stay the same.
  QUuid turn;
  QuizLiveVoicePhase phase;
  QString status;
  bool listening;
  // Being defaulted, the comparison takes in whatever field is added here; fields() fills the
  // struct by position, so it has to grow in the same order.
  bool operator==(const VoiceTurnFields&) const = default;
};

// Sets up a controller, the stores it writes to and a voice session that share one QuizRuntime. A
// test puts the quiz in some phase, usually claims the session, calls one controller method with
// the runtime, then reads the stores, the recorder and the owner to see what was let go. Capture,
// speech and speakers are fakes, and time comes from a manual clock, so playback moves on only
// when a test pulls audio and advances the clock.
class VoiceTurnsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several tests assert that startRecording succeeds, so a default source is in place before
    // the test body runs.
    capture->setSource("mic", {16000, 1});
    capture->setDefaultSource("mic");
    // The runtime holds plain pointers to members of the fixture, which owns them; they stay valid
    // for the whole test body.
    runtime.quiz = &quiz;
    runtime.ui = &ui;
    runtime.liveVoiceSession = &session;
    // Every call builds new hooks, yet they all read and write the fixture's one activeConsumer
    // through `this`. A claim made by the test and a release made by the controller therefore meet
    // in the same slot.
    runtime.liveVoiceSessionRuntime = [this] {
      LiveVoiceSessionRuntime hooks;
      hooks.activeSTTConsumer = [this] { return activeConsumer; };
      hooks.setActiveSTTConsumer = [this](std::optional<ActiveSTTConsumer> consumer) { activeConsumer = consumer; };
      return hooks;
    };
    // Two questions let the exit test stand on index 1, so that going back to index 0 shows as a
    // change.
    quiz.setQuestions({voiceTurnQuestion("q1"), voiceTurnQuestion("q2")});
  }

  VoiceTurnFields fields() const {
    return {quiz.liveTurnID(), quiz.liveVoicePhase(), quiz.liveVoiceStatus(), quiz.liveListening()};
  }

  // A failed ASSERT returns from this helper only; the calling test is marked as failed but
  // carries on with its next line.
  void claimForTheQuiz() { ASSERT_TRUE(session.claim(ActiveSTTConsumer::quiz, runtime.liveVoiceSessionRuntime())); }

  // Order of declaration matters here: the controller's initializer uses the clock, the capture
  // backend and the speakers, and the quiz store takes the clock, so these must be constructed
  // first. Members are destroyed in reverse, so the controller also goes before the fakes it was
  // given.
  ManualClock clock;
  std::shared_ptr<FakeCaptureBackend> capture = std::make_shared<FakeCaptureBackend>();
  FakeSpeakers speakers;
  QuizController controller{QuizSpeechServices{.localSpeech = std::make_shared<LocalSpeechFake>(clock),
                                               .outputs = speakers.factory(),
                                               .capture = capture,
                                               .clock = &clock}};
  QuizStore quiz{clock};
  UIStore ui;
  LiveVoiceSessionController session;
  // Empty while no one holds the microphone; the session reaches it through the hooks made in
  // SetUp.
  std::optional<ActiveSTTConsumer> activeConsumer;
  QuizRuntime runtime;
};

}  // namespace

TEST_F(VoiceTurnsTest, StoppingListeningForAudioChangesNothingWhileNeitherListeningNorRecording) {
  quiz.setLiveVoicePhase(QuizLiveVoicePhase::speakingQuestion);
  quiz.setLiveVoiceStatus("Reading the question");
  claimForTheQuiz();
  // Taken after the claim, so that only what the stop itself does could make a difference.
  const VoiceTurnFields before = fields();
  controller.stopListeningForAudioPlayback(runtime);
  EXPECT_EQ(fields(), before);
  EXPECT_EQ(session.owner(), ActiveSTTConsumer::quiz) << "the session stays claimed";
}

TEST_F(VoiceTurnsTest, StoppingListeningWhileTheRecorderRunsStopsItAndKeepsASpeakingPhase) {
  quiz.setLiveVoicePhase(QuizLiveVoicePhase::speakingQuestion);
  // The listening flag is left off on purpose: a running recorder is enough for the stop to act,
  // where the test above, with neither, sees it do nothing.
  ASSERT_TRUE(controller.speechTranscriber->startRecording(GoogleCloudSpeechTranscriber::MeteringMode::bargeIn));
  // The path has to be read now, because after the stop there is no recorder left to go with it
  // and the file is expected to be gone.
  const QString recording = controller.speechTranscriber->recordingURL().value();
  int bargeIns = 0;
  controller.speechTranscriber->onSpeech = [&] { ++bargeIns; };
  claimForTheQuiz();
  const QUuid turn = quiz.liveTurnID();

  controller.stopListeningForAudioPlayback(runtime);
  EXPECT_EQ(controller.speechTranscriber->recorder(), nullptr);
  EXPECT_FALSE(QFileInfo::exists(recording));
  // The callback captures a local of this test by reference; the stop must drop it along with the
  // recorder.
  EXPECT_EQ(controller.speechTranscriber->onSpeech, nullptr);
  // Speaking is not a listening phase, so it survives the stop, while the status text and the turn
  // ID are replaced.
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::speakingQuestion);
  EXPECT_EQ(quiz.liveVoiceStatus(), "Listening stopped for audio playback.");
  EXPECT_NE(quiz.liveTurnID(), turn);
  EXPECT_EQ(session.owner(), std::nullopt);
  EXPECT_EQ(activeConsumer, std::nullopt);
  EXPECT_EQ(bargeIns, 0);
}

TEST_F(VoiceTurnsTest, StoppingListeningForAnAnswerReturnsTheTurnToIdle) {
  // Each pass has to set the flag and the phase and claim the session again, since the stop before
  // it cleared all three. No recorder runs here: the listening flag alone makes the stop act.
  for (const QuizLiveVoicePhase phase : {QuizLiveVoicePhase::listeningForAnswer, QuizLiveVoicePhase::silenceDetected,
                                         QuizLiveVoicePhase::transcribing}) {
    SCOPED_TRACE(storedText(phase).toStdString());
    quiz.setLiveListening(true);
    quiz.setLiveVoicePhase(phase);
    claimForTheQuiz();
    controller.stopListeningForAudioPlayback(runtime);
    EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::idle);
    EXPECT_FALSE(quiz.liveListening());
    EXPECT_EQ(quiz.liveVoiceStatus(), "Listening stopped for audio playback.");
    EXPECT_EQ(session.owner(), std::nullopt);
  }
  // The assistant's microphone is not the quiz's to release.
  quiz.setLiveListening(true);
  // Answered lies outside the three phases looped over above, so like speakingQuestion it is kept
  // rather than turned to idle.
  quiz.setLiveVoicePhase(QuizLiveVoicePhase::answered);
  // The last pass left the session without an owner, so the agent can take it. The stop below may
  // then release only a session held by the quiz; both the owner and the slot behind the hooks
  // must still name the agent.
  ASSERT_TRUE(session.claim(ActiveSTTConsumer::agent, runtime.liveVoiceSessionRuntime()));
  controller.stopListeningForAudioPlayback(runtime);
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::answered);
  EXPECT_EQ(session.owner(), ActiveSTTConsumer::agent);
  EXPECT_EQ(activeConsumer, ActiveSTTConsumer::agent);
}

TEST_F(VoiceTurnsTest, EndingATurnWhileAudioLoadsStopsEverythingAndReportsIdleAudio) {
  const QString file = TestEnvironment::home() + "/question.wav";
  ASSERT_TRUE(AudioSignals::writeTone(file, {.seconds = 2}));
  ASSERT_TRUE(controller.ttsPlayer->playFile(file, false, 1.0f));
  int finished = 0;
  controller.ttsPlayer->onPlaybackFinished = [&] { ++finished; };
  controller.bindAudioStore(runtime);
  speakers.pull(0.3);
  // Once the store is bound, audio pulled and one progress interval passed, the store reads as
  // playing. Without that check, finding it not playing after the stop would prove nothing.
  clock.advance(GoogleCloudQuizTTSPlayer::progressInterval);
  EXPECT_TRUE(quiz.liveAudioPlaying());
  ASSERT_TRUE(controller.speechTranscriber->startRecording(GoogleCloudSpeechTranscriber::MeteringMode::answer));
  quiz.setQuestionAudioLoading(true);
  quiz.setLiveAudioGenerationStatus("Generating audio...");
  quiz.setLiveListening(true);
  quiz.setLiveVoicePhase(QuizLiveVoicePhase::listeningForAnswer);
  quiz.setLiveVoiceStatus("Listening...");
  claimForTheQuiz();
  const QUuid turn = quiz.liveTurnID();

  // Goes further than stopListeningForAudioPlayback: the player is stopped too, the loading flag
  // and generation status are cleared, and the voice status ends up empty instead of saying that
  // listening stopped. The turn ID, on the other hand, is left alone.
  controller.stopLiveVoiceActivity(runtime);
  EXPECT_FALSE(quiz.questionAudioLoading());
  EXPECT_EQ(quiz.liveAudioGenerationStatus(), "");
  EXPECT_FALSE(quiz.liveListening());
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::idle);
  EXPECT_EQ(quiz.liveVoiceStatus(), "");
  EXPECT_EQ(quiz.liveTurnID(), turn) << "the callers start the next turn";
  EXPECT_FALSE(quiz.liveAudioPlaying());
  EXPECT_EQ(controller.ttsPlayer->player(), nullptr);
  EXPECT_EQ(controller.speechTranscriber->recorder(), nullptr);
  EXPECT_EQ(session.owner(), std::nullopt);
  // Pulling more audio after the stop must not bring a late finish: the count stays 0, and the
  // callback itself has been removed.
  speakers.pull(3);
  EXPECT_EQ(finished, 0);
  EXPECT_EQ(controller.ttsPlayer->onPlaybackFinished, nullptr);
}

TEST_F(VoiceTurnsTest, LeavingTheQuizClosesTheOverlayAndAnyModalAndOpensTheQuizTab) {
  // The values set from here on differ from those expected after the exit, apart from the source
  // label and continuousPurpose, which are to be kept. A reset that was left out would thus show
  // up as the old value.
  quiz.setTitle("Cloze Review · p.3-7");
  quiz.setRangeLabel("p.3-7");
  quiz.setSourceLabel("Pages");
  quiz.setIndex(1);
  quiz.setSessionId(QString("session-1"));
  quiz.setHintText("Think of energy");
  quiz.setShowSource(true);
  quiz.setFeedback("Correct");
  quiz.setStatusLine("2 of 2");
  quiz.setLoadingDeeperQuestions(true);
  quiz.setLiveOverlayVisible(true);
  quiz.setLiveTypedAnswer("mito");
  quiz.setLiveTranscript("mitochondria");
  quiz.setLiveSubmittedTranscript("mitochondria");
  quiz.setLiveMatchStatus("Matched option 1");
  quiz.setLiveListening(true);
  quiz.setLiveVoicePhase(QuizLiveVoicePhase::answered);
  quiz.setLiveVoiceStatus("Answered");
  quiz.continuousPurpose = "exam";
  ui.setActiveModal(ActiveModal::quiz);
  // Starts on another tab, so that landing on the quiz tab has to be the work of exitQuiz.
  ui.setSidePanelTab(SidePanelTab::threads);
  ASSERT_TRUE(controller.speechTranscriber->startRecording(GoogleCloudSpeechTranscriber::MeteringMode::answer));
  claimForTheQuiz();
  const QUuid turn = quiz.liveTurnID();

  controller.exitQuiz(runtime);
  EXPECT_EQ(ui.activeModal(), std::nullopt);
  EXPECT_TRUE(ui.showAgentPanel());
  EXPECT_EQ(ui.sidePanelTab(), SidePanelTab::quiz);
  EXPECT_EQ(quiz.title(), "Quiz");
  EXPECT_TRUE(quiz.questions().isEmpty());
  EXPECT_EQ(quiz.index(), 0);
  EXPECT_EQ(quiz.sessionId(), std::nullopt);
  EXPECT_EQ(quiz.sessionStartedAt(), std::nullopt);
  EXPECT_EQ(quiz.hintText(), "");
  EXPECT_FALSE(quiz.showSource());
  EXPECT_EQ(quiz.feedback(), "");
  EXPECT_EQ(quiz.statusLine(), "");
  EXPECT_FALSE(quiz.loadingDeeperQuestions());
  EXPECT_FALSE(quiz.liveOverlayVisible());
  EXPECT_EQ(quiz.liveTypedAnswer(), "");
  EXPECT_EQ(quiz.liveTranscript(), "");
  EXPECT_EQ(quiz.liveSubmittedTranscript(), "");
  EXPECT_EQ(quiz.liveMatchStatus(), "");
  EXPECT_FALSE(quiz.liveListening());
  EXPECT_EQ(quiz.liveVoicePhase(), QuizLiveVoicePhase::idle);
  EXPECT_EQ(quiz.liveVoiceStatus(), "");
  // Leaving starts a new turn, unlike stopLiveVoiceActivity, which keeps the current one.
  EXPECT_NE(quiz.liveTurnID(), turn);
  EXPECT_EQ(controller.speechTranscriber->recorder(), nullptr);
  EXPECT_EQ(session.owner(), std::nullopt);
  // The practice scope and the source label stay for the next quiz; the header names the reader's
  // page, the one a new quiz would be made for.
  EXPECT_EQ(quiz.rangeLabel(), "p.1");
  EXPECT_EQ(quiz.sourceLabel(), "Pages");
  EXPECT_EQ(quiz.continuousPurpose, "exam");
}
