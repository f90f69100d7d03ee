/*
 * Handles the user's live quiz controls: the overlay switch, microphone pause, moving on, reading
 * aloud and continuous practice. Each handler returns early without a quiz store; otherwise it
 * updates that store and, where sound is involved, the transcriber and player that the
 * controller's methods share. Switching the overlay and pausing both begin a new live turn. Moving
 * on and continuous practice hand over to other controller methods once the current question is
 * answered.
 */
#include "quiz/engine/QuizController.h"

#include "app/state/StatusStore.h"
#include "persistence/SettingsStore.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"

namespace {
void reportLiveControl(const QuizRuntime& runtime, const QString& message) {
  if (StatusStore* status = runtime.status) status->setCurrent(message);
}

// An audio file is playing, or the platform voice is speaking (still synthesising counts).
bool liveControlQuestionBeingRead(const GoogleCloudQuizTTSPlayer& player) {
  if (player.player() && player.player()->isPlaying()) return true;
  // The synthesizer's state counts only while native speech is in use.
  return player.usingNativeSpeech() && player.synthesizer().isSpeaking();
}
}  // namespace

void QuizController::toggleLiveQuizMode(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  // The new state is worked out once, before the setter changes what liveOverlayVisible() returns;
  // the branch and the status message both rely on it.
  const bool on = !quiz->liveOverlayVisible();
  quiz->setLiveOverlayVisible(on);
  if (on) {
    // No question audio or listening left over from before the switch.
    quiz->startNewLiveTurn();
    stopLiveVoiceActivity(runtime);
  } else {
    // Switching off ends both listening and playback, then resets the listening flag, status text
    // and phase, so none of them lingers when the overlay is next opened.
    releaseListeningSession(runtime);
    speechTranscriber->cancel();
    ttsPlayer->stop();
    quiz->setLiveListening(false);
    quiz->setLiveVoiceStatus(QString());
    quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
    quiz->startNewLiveTurn();
    logLiveQuizEvent(QStringLiteral("live_off"), QString(), *quiz);
  }
  reportLiveControl(runtime, on ? QStringLiteral("Live quiz mode on") : QStringLiteral("Live quiz mode off"));
}

void QuizController::pauseLiveListening(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  // Unlike switching the mode off, pausing leaves the overlay visible and does not call stop on
  // the player.
  quiz->startNewLiveTurn();
  releaseListeningSession(runtime);
  speechTranscriber->cancel();
  quiz->setLiveListening(false);
  quiz->setLiveVoicePhase(QuizLiveVoicePhase::idle);
  quiz->setLiveVoiceStatus(QStringLiteral("Microphone paused. Press Space or the mic button to resume."));
  reportLiveControl(runtime, QStringLiteral("Live quiz microphone paused"));
  logLiveQuizEvent(QStringLiteral("listening_paused"), QString(), *quiz);
}

void QuizController::advanceLiveOverlayIfAnswered(const QuizRuntime& runtime) {
  const QuizStore* quiz = runtime.quiz;
  const QuizQuestionState* current = quiz ? quiz->currentQuestion() : nullptr;
  // A missing quiz store leaves current null, so the first test also guards the use of quiz after
  // it.
  if (!current || !quiz->liveOverlayVisible() || !current->isAnswered()) return;
  nextQuestion(runtime);
}

void QuizController::toggleQuestionReadAloud(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  const SettingsStore* settings = runtime.settings;
  if (!quiz || !settings || !settings->quizReadAloudEnabled() || !quiz->currentQuestion()) return;
  bindAudioStore(runtime);
  // Checked before the loading flag; the other way round, a press during reading would be ignored
  // whenever that flag was still set.
  if (liveControlQuestionBeingRead(*ttsPlayer)) {
    // A press while the question is being read stops it.
    ttsPlayer->stop();
    quiz->setQuestionAudioLoading(false);
    return;
  }
  // One preparation at a time: further presses wait for its audio.
  if (quiz->questionAudioLoading()) return;
  // Taken as a copy, so the text and the question passed on belong together even if the store's
  // current question changes.
  const QuizQuestionState question = *quiz->currentQuestion();
  // Raised before speaking starts, so the check above can turn away a second press.
  quiz->setQuestionAudioLoading(true);
  // Not kept: the speaking drops its audio on its own once the player was stopped meanwhile.
  speakQuestion(spokenQuestionText(question), question, runtime);
}

void QuizController::toggleContinuousPractice(const QuizRuntime& runtime) {
  QuizStore* quiz = runtime.quiz;
  if (!quiz) return;
  const bool on = !quiz->continuousPracticeEnabled();
  quiz->setContinuousPracticeEnabled(on);
  reportLiveControl(runtime, on ? QStringLiteral("Continuous practice on") : QStringLiteral("Continuous practice off"));
  const QuizQuestionState* current = quiz->currentQuestion();
  // Practice continues at once only from an answered last question, such as index 4 of 5. Anywhere
  // else, switching on just sets the flag.
  if (on && current && quiz->index() == quiz->questions().size() - 1 && current->isAnswered()) {
    continuePractice(runtime);
  }
}
