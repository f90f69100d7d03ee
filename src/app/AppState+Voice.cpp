#include "app/AppState.h"

#include "narration/VoiceController.h"
#include "narration/VoiceStore.h"

// The narration actions of the menus and keys, each with a fresh voice runtime.

void AppState::playCurrentPageVoice() {
  // The voice panel toggle: closing the panel stops the voice.
  if (voiceStore->visible()) {
    voiceController->stopVoice(voiceRuntime());
  } else {
    voiceController->openVoicePanel(voiceRuntime());
  }
}

void AppState::speakSelectionOrPage() { voiceController->speakSelectionOrPage(voiceRuntime()); }
