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
  // Reading makes no cards without the key: said once a run, at the first page that would have
  // made some, instead of minutes of silence.
  if (const ProviderNeed need = flashcardProviderNeed(); !need.ready()) {
    if (!flashcardNeedReported_) reportUnmetProviderNeed(need, QStringLiteral("Auto Flashcards"), true);
    flashcardNeedReported_ = true;
    return;
  }
  // Runs on without being awaited: the controller lives as long as the application state and
  // checks every store it reaches after the request.
  QCoro::Task<> extraction = flashcardController->onPageRead(pageIndex, flashcardRuntime());
}
