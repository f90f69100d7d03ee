#pragma once

#include "assistant/AgentVoiceInputRuntime.h"
#include "base/Clock.h"
#include "narration/speech/WhisperQuizTranscriber.h"
#include "quiz/GoogleCloudSpeechTranscriber.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class CaptureBackend;

// Push-to-talk: a question to the assistant spoken while the keys are held (or between two
// presses of the toggle), submitted as an ordinary question when they are released. Two ways to
// hear it, chosen by the quiz speech-input setting: the shared on-device listening session, or a
// recording of the microphone that the local file recogniser transcribes ("whisper"). Both
// recognisers are switched off in this build, so every spoken question ends in a reported failure;
// the controller's logic is complete all the same. What the user sees lives in the assistant store.
// The application state makes one and keeps it. Main thread only.
class AgentVoiceInputController : public QObject {
  Q_OBJECT
 public:
  // The quiz speech-input setting's value that picks the local file recogniser, and its name.
  static inline const QString localRecognizerProvider = QStringLiteral("whisper");
  static inline const QString localRecognizerLabel = QStringLiteral("Whisper");
  // What the recording says while it runs, naming the hold-to-talk keys.
  static inline const QString recordingStatus =
      QStringLiteral("Recording. Release Meta+Alt or press Stop Mic to send.");

  // capture: the microphone's server; null is the sound server. clock: null is Clock::shared().
  explicit AgentVoiceInputController(std::shared_ptr<CaptureBackend> capture = nullptr, Clock* clock = nullptr,
                                     QObject* parent = nullptr);
  ~AgentVoiceInputController() override;

  // While listening: stop and submit; otherwise start listening in a task of its own.
  void toggle(const AgentVoiceInputRuntime& runtime);
  // Checks that voice input is on, no reply is pending, no audio plays and the quiz does not hold
  // the microphone; then claims it for the assistant and starts the chosen way of hearing.
  QCoro::Task<> startListening(AgentVoiceInputRuntime runtime);
  // Ends listening and submits what was heard (a recording is transcribed first).
  void stopAndSubmit(const AgentVoiceInputRuntime& runtime);
  // Ends listening without submitting: the session, the recording and the microphone released.
  void stopListening(const AgentVoiceInputRuntime& runtime);
  // Stops listening and turns voice mode off.
  void cancel(const AgentVoiceInputRuntime& runtime);
  // While listening: stops, so that the application can speak; voice mode stays on.
  void pauseForSpeechOutput(const AgentVoiceInputRuntime& runtime);

  // The recorder of the local-file way, the quiz's own apart.
  GoogleCloudSpeechTranscriber speechTranscriber;
  const WhisperQuizTranscriber localTranscriber{};

 private:
  static bool usesLocalRecognizer(const AgentVoiceInputRuntime& runtime);
  void startLiveSession(const AgentVoiceInputRuntime& runtime);
  void startLocalRecording(const AgentVoiceInputRuntime& runtime);
  // A way of hearing could not start: everything released and the reason shown.
  void failToStart(const AgentVoiceInputRuntime& runtime, const QString& error);
  // Ends the recording and has it transcribed on a later turn.
  void finishLocalRecording(const AgentVoiceInputRuntime& runtime, const QString& status);
  void transcribeRecording(AgentVoiceInputRuntime runtime);
  void submit(const AgentVoiceInputRuntime& runtime, const QString& heard);
};
