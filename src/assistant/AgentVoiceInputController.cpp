/*
 * Carries a spoken question from key press to submitted query. Starting runs a chain of checks,
 * records the assistant as the microphone's owner, then opens either the shared live session or a
 * recording of its own. Stopping splits the same way: the live path submits the transcript at
 * once, while a recording is first transcribed on a later event loop turn, and both meet in
 * submit. The agent store's listening flag decides what a toggle or a pause does, so it is set
 * only once a way of hearing has really started.
 */
#include "assistant/AgentVoiceInputController.h"

#include "app/state/StatusStore.h"
#include "assistant/AgentStore.h"
#include "assistant/LiveVoiceSessionController.h"
#include "persistence/SettingsStore.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>

namespace {

void reportVoiceInput(const AgentVoiceInputRuntime& runtime, const QString& text) {
  if (StatusStore* status = runtime.status) status->setCurrent(text);
}

}  // namespace

AgentVoiceInputController::AgentVoiceInputController(std::shared_ptr<CaptureBackend> capture, Clock* clock,
                                                     QObject* parent)
    : QObject(parent), speechTranscriber(std::move(capture), clock) {}

AgentVoiceInputController::~AgentVoiceInputController() = default;

// The setting is compared trimmed and in lower case, so " Whisper " still picks the local
// recogniser. Any other value, or no settings store, means the live session.
bool AgentVoiceInputController::usesLocalRecognizer(const AgentVoiceInputRuntime& runtime) {
  const SettingsStore* settings = runtime.settings;
  return settings && settings->quizSTTProvider().trimmed().toLower() == localRecognizerProvider;
}

void AgentVoiceInputController::toggle(const AgentVoiceInputRuntime& runtime) {
  const AgentStore* agent = runtime.agent;
  if (!agent) return;
  if (agent->voiceListening()) {
    stopAndSubmit(runtime);
    return;
  }
  startListening(runtime);
}

// The runtime is taken by value because a coroutine keeps its parameters in its own frame; a
// reference could outlive the caller's bundle. Each refusal reports its reason and returns before
// the microphone's owner is changed.
QCoro::Task<> AgentVoiceInputController::startListening(AgentVoiceInputRuntime runtime) {
  AgentStore* agent = runtime.agent;
  const SettingsStore* settings = runtime.settings;
  if (!agent || !settings) co_return;
  if (!settings->quizVoiceInputEnabled()) {
    agent->setVoiceModeEnabled(false);
    agent->setVoiceListening(false);
    agent->setVoiceStatus(QStringLiteral("Voice input disabled"));
    reportVoiceInput(runtime, QStringLiteral("Voice input is disabled in this build"));
    co_return;
  }
  if (agent->thinking()) {
    reportVoiceInput(runtime, QStringLiteral("Wait for the agent to finish"));
    co_return;
  }
  // A default-made runtime answers false here, so it never gets as far as the microphone.
  if (!runtime.canStartAudioInput()) {
    agent->setVoiceStatus(QStringLiteral("Waiting for audio playback to finish"));
    reportVoiceInput(runtime, QStringLiteral("Microphone paused while speaking"));
    co_return;
  }
  agent->setVoiceModeEnabled(true);
  runtime.stopVoicePlayback();
  // Either sign is enough to pause the quiz: it may be recorded as the owner, or its live
  // listening may be on without that.
  if (runtime.activeSTTConsumer() == ActiveSTTConsumer::quiz || runtime.quizLiveListening()) {
    runtime.pauseQuizLiveListening();
  }
  // Read again: pausing the quiz should have let the microphone go.
  if (const std::optional<ActiveSTTConsumer> holder = runtime.activeSTTConsumer();
      holder && *holder != ActiveSTTConsumer::agent) {
    reportVoiceInput(runtime, QStringLiteral("Microphone is already in use"));
    co_return;
  }
  // Recorded before either way starts. The live session's claim accepts this, since it refuses
  // only when a different consumer is active.
  runtime.setActiveSTTConsumer(ActiveSTTConsumer::agent);
  agent->setVoiceError(QString());
  // stopAndSubmit falls back on this transcript when the session has none, so words left from an
  // earlier question would be submitted again.
  agent->setVoiceTranscript(QString());
  agent->setVoiceSubmittedTranscript(QString());
  agent->setVoiceStatus(QStringLiteral("Preparing microphone..."));
  if (usesLocalRecognizer(runtime)) {
    startLocalRecording(runtime);
  } else {
    startLiveSession(runtime);
  }
}

void AgentVoiceInputController::startLiveSession(const AgentVoiceInputRuntime& runtime) {
  LiveVoiceSessionController* session = runtime.liveVoiceSession;
  if (!session) {
    failToStart(runtime, QStringLiteral("Microphone is already in use"));
    return;
  }
  if (const Result<void> claimed = session->claim(ActiveSTTConsumer::agent, runtime.liveVoiceSessionRuntime());
      !claimed) {
    failToStart(runtime, claimed.error().message);
    return;
  }
  reportVoiceInput(runtime, QStringLiteral("Preparing agent microphone..."));
  reportVoiceInput(runtime, QStringLiteral("Installing Moonshine speech recognition..."));
  // The session is already claimed at this point, so a failure has to go through failToStart,
  // which releases it again.
  if (const Result<void> prepared = session->transcriber.prepare(); !prepared) {
    failToStart(runtime, prepared.error().message);
    return;
  }
  // A working recogniser listens from here on and fills the transcripts stop-and-submit reads.
  if (AgentStore* agent = runtime.agent) {
    agent->setVoiceListening(true);
    agent->setVoiceStatus(recordingStatus);
  }
}

void AgentVoiceInputController::startLocalRecording(const AgentVoiceInputRuntime& runtime) {
  if (const Result<void> started = speechTranscriber.startRecording(GoogleCloudSpeechTranscriber::MeteringMode::answer);
      !started) {
    failToStart(runtime, started.error().message);
    return;
  }
  AgentStore* agent = runtime.agent;
  if (!agent) return;
  // Silence never ends the question: only the release (or the toggle) does.
  const QPointer<AgentStore> weakAgent(agent);
  // The callbacks stay with the transcriber and may outlast the store, hence the weak pointer. The
  // listening check keeps a late silence report from replacing a status written after the stop.
  speechTranscriber.onSilence = [weakAgent] {
    if (weakAgent && weakAgent->voiceListening()) weakAgent->setVoiceStatus(recordingStatus);
  };
  speechTranscriber.onPowerLevel = [weakAgent](double) {
    if (weakAgent) weakAgent->setVoiceStatus(recordingStatus);
  };
  agent->setVoiceListening(true);
  agent->setVoiceStatus(recordingStatus);
  reportVoiceInput(runtime, QStringLiteral("Agent voice listening with ") + localRecognizerLabel);
}

// Also serves when nothing was claimed or recorded yet. stopListening touches neither the error
// nor the status, so both are written here; voice mode is left as it was.
void AgentVoiceInputController::failToStart(const AgentVoiceInputRuntime& runtime, const QString& error) {
  stopListening(runtime);
  if (AgentStore* agent = runtime.agent) {
    agent->setVoiceError(error);
    agent->setVoiceStatus(QStringLiteral("Microphone unavailable"));
  }
  reportVoiceInput(runtime, QStringLiteral("Agent mic unavailable"));
}

void AgentVoiceInputController::stopAndSubmit(const AgentVoiceInputRuntime& runtime) {
  const AgentStore* agent = runtime.agent;
  if (!agent) return;
  // The setting alone is not enough: with no recording running there is no file to finish, and the
  // live path below handles the stop.
  if (usesLocalRecognizer(runtime) && speechTranscriber.isRecording()) {
    finishLocalRecording(runtime, QStringLiteral("Transcribing with ") + localRecognizerLabel + QStringLiteral("..."));
    return;
  }
  // Read before anything is reset.
  const LiveVoiceSessionController* session = runtime.liveVoiceSession;
  // The session's words count only while the assistant owns it; otherwise they could be a quiz
  // answer. They are copied now because stopListening empties both this transcript and the
  // store's.
  QString heard =
      session && session->owner() == ActiveSTTConsumer::agent ? session->transcriber.latestTranscript : QString();
  if (heard.isEmpty()) heard = agent->voiceTranscript();
  stopListening(runtime);
  submit(runtime, heard.trimmed());
}

// Expects text that is already trimmed, as both callers pass it, so a transcript of only spaces
// arrives empty and counts as no speech. Voice mode ends either way.
void AgentVoiceInputController::submit(const AgentVoiceInputRuntime& runtime, const QString& heard) {
  AgentStore* agent = runtime.agent;
  if (!agent) return;
  if (heard.isEmpty()) {
    agent->setVoiceModeEnabled(false);
    reportVoiceInput(runtime, QStringLiteral("No speech heard"));
    return;
  }
  agent->setVoiceStatus(QStringLiteral("Submitted"));
  agent->setVoiceSubmittedTranscript(heard);
  agent->setVoiceModeEnabled(false);
  runtime.submitQuery(heard);
}

void AgentVoiceInputController::finishLocalRecording(const AgentVoiceInputRuntime& runtime, const QString& status) {
  if (!speechTranscriber.isRecording()) return;
  if (AgentStore* agent = runtime.agent) {
    agent->setVoiceListening(false);
    agent->setVoiceTranscript(QString());
    agent->setVoiceStatus(status);
  }
  runtime.setActiveSTTConsumer(std::nullopt);
  // The power callback rewrites the status without checking the listening flag, so left in place
  // it could replace the transcribing message.
  speechTranscriber.onSilence = nullptr;
  speechTranscriber.onSpeech = nullptr;
  speechTranscriber.onMeterEvent = nullptr;
  speechTranscriber.onPowerLevel = nullptr;
  // Queued so that the caller returns first and the new status can be painted before transcription
  // starts. With this object as context, Qt drops the call if the controller is destroyed; the
  // runtime is captured as a copy.
  QMetaObject::invokeMethod(
      this, [this, runtime] { transcribeRecording(runtime); }, Qt::QueuedConnection);
}

void AgentVoiceInputController::transcribeRecording(AgentVoiceInputRuntime runtime) {
  QString error;
  if (const Result<QString> file = speechTranscriber.finishRecording(); !file) {
    error = file.error().message;
  } else {
    const SettingsStore* settings = runtime.settings;
    const Result<QString> text =
        localTranscriber.transcribe(*file, settings ? settings->quizLocalSTTModel() : QString());
    // The spoken question is not kept once it has been listened to, heard or not.
    QFile::remove(*file);
    // Success with empty text also goes to submit, which reports that no speech was heard; only a
    // real error reaches the failure report below.
    if (text) {
      submit(runtime, text->trimmed());
      return;
    }
    error = text.error().message;
  }
  if (AgentStore* agent = runtime.agent) {
    agent->setVoiceError(error);
    agent->setVoiceStatus(localRecognizerLabel + QStringLiteral(" failed"));
  }
  reportVoiceInput(runtime, QStringLiteral("Agent ") + localRecognizerLabel + QStringLiteral(" failed"));
}

// Shuts down both ways of hearing without asking which one ran. Voice mode, status and error are
// left to the callers, which each word them differently.
void AgentVoiceInputController::stopListening(const AgentVoiceInputRuntime& runtime) {
  if (LiveVoiceSessionController* session = runtime.liveVoiceSession) {
    session->release(ActiveSTTConsumer::agent, runtime.liveVoiceSessionRuntime());
  }
  speechTranscriber.cancel();
  if (AgentStore* agent = runtime.agent) {
    agent->setVoiceListening(false);
    agent->setVoiceTranscript(QString());
  }
  // Releasing the session can already have cleared the owner; this covers a runtime that has no
  // session.
  runtime.setActiveSTTConsumer(std::nullopt);
}

void AgentVoiceInputController::cancel(const AgentVoiceInputRuntime& runtime) {
  stopListening(runtime);
  if (AgentStore* agent = runtime.agent) {
    agent->setVoiceModeEnabled(false);
    agent->setVoiceStatus(QStringLiteral("Cancelled"));
  }
  reportVoiceInput(runtime, QStringLiteral("Agent voice cancelled"));
}

// Does nothing unless listening, so a status such as "Submitted" is not overwritten. Words heard
// so far are dropped, not submitted.
void AgentVoiceInputController::pauseForSpeechOutput(const AgentVoiceInputRuntime& runtime) {
  const AgentStore* agent = runtime.agent;
  if (!agent || !agent->voiceListening()) return;
  stopListening(runtime);
  if (AgentStore* listening = runtime.agent) listening->setVoiceStatus(QStringLiteral("Paused while Tarnwick speaks"));
  reportVoiceInput(runtime, QStringLiteral("Agent mic paused"));
}
