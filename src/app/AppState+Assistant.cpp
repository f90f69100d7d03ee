#include "app/AppState.h"

#include "assistant/AgentStore.h"
#include "quiz/QuizStore.h"
#include "shell/RootLayout.h"

RootLayout::AssistantModes AppState::assistantModes() const {
  RootLayout::AssistantModes modes;
  modes.showModeEnabled = agent->showModeEnabled();
  modes.hasWalkthroughSteps = !agent->showWalkthroughSteps().isEmpty();
  modes.voiceModeEnabled = agent->voiceModeEnabled();
  modes.voiceListening = agent->voiceListening();
  modes.quizLiveOverlayVisible = quiz->liveOverlayVisible();
  return modes;
}
