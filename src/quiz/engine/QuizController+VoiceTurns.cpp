#include "quiz/engine/QuizController.h"

#include "app/state/UIStore.h"
#include "assistant/LiveVoiceSessionController.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"

void QuizController::releaseListeningSession(const QuizRuntime& runtime) {
  if (!runtime.liveVoiceSession) return;
  const LiveVoiceSessionRuntime session =
      runtime.liveVoiceSessionRuntime ? runtime.liveVoiceSessionRuntime() : LiveVoiceSessionRuntime{};
  runtime.liveVoiceSession->release(ActiveSTTConsumer::quiz, session);
}

void QuizController::stopLiveVoiceActivity(const QuizRuntime& runtime) {
  bindAudioStore(runtime);
  releaseListeningSession(runtime);
  speechTranscriber->cancel();
  ttsPlayer->stop();
  ttsPlayer->onPlaybackFinished = nullptr;
  // The turn keeps its id: the callers that cut a turn off start a new one themselves.
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  quiz->setLiveListening(false);
  quiz->setLiveAudioGenerationStatus(QString());
  quiz->setQuestionAudioLoading(false);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  quiz->setLiveVoiceStatus(QString());
}

void QuizController::stopListeningForAudioPlayback(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  if (!quiz->liveListening() && !speechTranscriber->isRecording()) return;
  quiz->startNewLiveTurn();
  releaseListeningSession(runtime);
  speechTranscriber->onSilence = nullptr;
  speechTranscriber->onSpeech = nullptr;
  speechTranscriber->onMeterEvent = nullptr;
  speechTranscriber->cancel();
  quiz->setLiveListening(false);
  switch (quiz->liveVoicePhase()) {
    case QuizLiveVoicePhase::listeningForAnswer:
    case QuizLiveVoicePhase::silenceDetected:
    case QuizLiveVoicePhase::transcribing: quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle); break;
    default: break;
  }
  quiz->setLiveVoiceStatus(QStringLiteral("Listening stopped for audio playback."));
  logLiveQuizEvent(QStringLiteral("listening_cancelled_for_audio"), QString(), *quiz);
}

void QuizController::exitQuiz(const QuizRuntime& runtime) {
  releaseListeningSession(runtime);
  QuizStore* quiz = runtime.quiz;
  if (quiz) {
    quiz->setHintText(QString());
    quiz->setShowSource(false);
  }
  if (runtime.ui) runtime.ui->setActiveModal(std::nullopt);
  if (quiz) {
    // Deeper questions or a practice batch still on their way belong to the quiz being left.
    quiz->startNewQuizGeneration();
    quiz->setQuestions({});
    quiz->setSessionId(std::nullopt);
    quiz->setIndex(0);
    quiz->setTitle(QStringLiteral("Quiz"));
    quiz->setFeedback(QString());
    quiz->setStatusLine(QString());
    quiz->setLoadingDeeperQuestions(false);
    quiz->setDeeperQuestionsMissingProvider(QString());
    quiz->setLiveOverlayVisible(false);
    quiz->setLiveTypedAnswer(QString());
    quiz->setLiveTranscript(QString());
    quiz->setLiveSubmittedTranscript(QString());
    quiz->setLiveMatchStatus(QString());
    quiz->setLiveListening(false);
    quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
    quiz->setLiveVoiceStatus(QString());
    quiz->startNewLiveTurn();
  }
  speechTranscriber->cancel();
  ttsPlayer->stop();
  // The recent rows shown next must hold the answers just given.
  reloadHistoryRows(runtime);
  followReaderPage(runtime);
  if (runtime.ui) {
    runtime.ui->setShowAgentPanel(true);
    runtime.ui->setSidePanelTab(SidePanelTab::quiz);
  }
}
