#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardRuntime.h"
#include "narration/VoiceController.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"

// Small actions with decisions of their own, and the bodies of tasks other actions start.

void AppState::generateCurrentPageVoice() {
  if (voiceStore->loading() || voiceStore->generating()) {
    voiceController->stopGeneration(voiceRuntime());
  } else if (ui->visualRegionSelection()) {
    speakOCRTextForSelectedRegion();
  } else if (voiceStore->continuousEnabled()) {
    voiceController->startContinuousNarration(voiceRuntime());
  } else {
    voiceController->generateCurrentPage(voiceRuntime());
  }
}

void AppState::performScheduledWorkspaceSave() {
  workspaceSaveWorkItem_.reset();
  emit workspaceTabsSaveDue();
}

void AppState::runAutomaticFlashcardExtraction(int pageIndex) {
  // Without the key the hook ends silently on its own: the reader did not ask for cards, and the
  // flashcard panel is where the key need is said.
  // Runs on without being awaited: the controller lives as long as the application state and
  // checks every store it reaches after the request.
  QCoro::Task<> extraction = flashcardController->onPageRead(pageIndex, flashcardRuntime());
}
