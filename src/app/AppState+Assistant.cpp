#include "app/AppState.h"

#include "assistant/AgentStore.h"
#include "shell/RootLayout.h"

RootLayout::AssistantModes AppState::assistantModes() const {
  RootLayout::AssistantModes modes;
  modes.showModeEnabled = agent->showModeEnabled();
  modes.hasWalkthroughSteps = !agent->showWalkthroughSteps().isEmpty();
  modes.voiceModeEnabled = agent->voiceModeEnabled();
  modes.voiceListening = agent->voiceListening();
  // The quiz's live overlay joins once the quiz store has that field.
  return modes;
}
