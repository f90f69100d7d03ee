/*
 * Calls the runtime's optional callbacks, so that callers need no check of their own. Each helper
 * tests its std::function first, because calling an empty one throws std::bad_function_call. Only
 * emptiness is tested here: whatever a set callback returns is passed on unchanged.
 */
#include "assistant/AgentRuntime.h"

#include "base/WeakCallback.h"

QString AgentRuntime::callResolvedGoogleAPIKey() const {
  return resolvedGoogleAPIKey ? resolvedGoogleAPIKey() : QString();
}

QString AgentRuntime::callResolvedElevenLabsAPIKey() const {
  return resolvedElevenLabsAPIKey ? resolvedElevenLabsAPIKey() : QString();
}

void AgentRuntime::callResumeAgentVoiceInput() const {
  if (resumeAgentVoiceInput) resumeAgentVoiceInput();
}

void AgentRuntime::callRefreshViewportStatus() const {
  if (refreshViewportStatus) refreshViewportStatus();
}

void AgentRuntime::callCaptureVisualReturnLocation() const {
  if (captureVisualReturnLocation) captureVisualReturnLocation();
}

void AgentRuntime::callPrepareAudioOutput() const {
  if (prepareAudioOutput) prepareAudioOutput();
}

void AgentRuntime::callStartWalkthrough(const QList<AgentWalkthroughStep>& steps) const {
  if (startWalkthrough) startWalkthrough(steps);
}

void AgentRuntime::callPrepareReadingCheckpointForAgentCall() const {
  if (prepareReadingCheckpointForAgentCall) prepareReadingCheckpointForAgentCall();
}

QString AgentRuntime::callGetReadingProgress() const {
  // Falls back to JSON text rather than an empty string, so the caller handles both cases alike.
  return getReadingProgress ? getReadingProgress() : appStateUnavailableJson();
}

QString AgentRuntime::callGetPagesSinceLastAgentCall() const {
  return getPagesSinceLastAgentCall ? getPagesSinceLastAgentCall() : appStateUnavailableJson();
}

AgentQuizOutcome AgentRuntime::callRunQuizCommand(const QString& arguments) const {
  // The default outcome has started false and an empty message, so a missing command reads as a
  // quiz that did not start.
  return quizController.runQuizCommand ? quizController.runQuizCommand(arguments) : AgentQuizOutcome{};
}

AgentQuizOutcome AgentRuntime::callRunFastQuizCommand(const QString& arguments) const {
  return quizController.runFastQuizCommand ? quizController.runFastQuizCommand(arguments) : AgentQuizOutcome{};
}
