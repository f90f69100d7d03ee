#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "live/LiveModeController.h"
#include "narration/VoiceController.h"
#include "narration/VoiceStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderStore.h"

// The listening and reading actions of the menus, keys and selection strip: narration (each with a
// fresh voice runtime), the speed reader on a selection, and the review of a recorded session.

void AppState::playCurrentPageVoice() {
  // The voice panel toggle: closing the panel stops the voice.
  if (voiceStore->visible()) {
    voiceController->stopVoice(voiceRuntime());
  } else {
    voiceController->openVoicePanel(voiceRuntime());
  }
}

void AppState::speakSelectionOrPage() { voiceController->speakSelectionOrPage(voiceRuntime()); }

void AppState::narrateFromSelectedWord(const QString& text, int page) {
  voiceController->narrateFromSelectedWord(text, page, voiceRuntime());
}

void AppState::speedReadFromSelection(const QString& text, int page) {
  // Selection readers run at a fixed, comfortable rate; the start reports its own failures.
  constexpr int selectionWordsPerMinute = 320;
  const QString trimmed = text.trimmed();
  speedReaderController->start(trimmed, QStringLiteral("from p.%1").arg(page), page, selectionWordsPerMinute,
                               speedReaderRuntime());
  if (ui->activeModal() != ActiveModal::speedReader) return;
  speedReader->setContinuousEnabled(true);
  statusStore->setCurrent(QStringLiteral("Speed reading from selection on p.%1").arg(page));
}

void AppState::replayLiveSession(const QString& sessionFolder) {
  // A recording's folder is never opened as the workspace: it is reviewed in the live panel.
  liveModeController->replay(QUrl::fromLocalFile(sessionFolder));
}
