#pragma once

#include "assistant/ActiveSTTConsumer.h"
#include "assistant/LiveVoiceSessionRuntime.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AgentStore;
class LiveVoiceSessionController;
class SettingsStore;
class StatusStore;

// What push-to-talk works with, built afresh by the application state for every call
// (AppState::agentVoiceInputRuntime()) and copied into the tasks it starts. The pointers read as
// null once their object is gone; the callbacks hold the application state weakly, and the
// defaults answer as they do once it is gone: no live quiz, no consumer, no audio input, nothing
// done.
struct AgentVoiceInputRuntime {
  QPointer<AgentStore> agent;
  QPointer<StatusStore> status;
  QPointer<SettingsStore> settings;
  // The quiz engine sits above this folder: whether its live quiz listens, and its pause (each call
  // with a fresh quiz bundle).
  std::function<bool()> quizLiveListening = [] { return false; };
  std::function<void()> pauseQuizLiveListening = [] {};
  QPointer<LiveVoiceSessionController> liveVoiceSession;
  std::function<LiveVoiceSessionRuntime()> liveVoiceSessionRuntime = [] { return LiveVoiceSessionRuntime{}; };
  // The application state's owner of speech input, read and written.
  std::function<std::optional<ActiveSTTConsumer>()> activeSTTConsumer = [] {
    return std::optional<ActiveSTTConsumer>();
  };
  std::function<void(std::optional<ActiveSTTConsumer>)> setActiveSTTConsumer = [](std::optional<ActiveSTTConsumer>) {};
  // No narration is loading, generating or playing and no question audio plays.
  std::function<bool()> canStartAudioInput = [] { return false; };
  // Stops the narrator.
  std::function<void()> stopVoicePlayback = [] {};
  // Asks the assistant the words heard, in a task of its own; returns at once.
  std::function<void(const QString& text)> submitQuery = [](const QString&) {};
};
