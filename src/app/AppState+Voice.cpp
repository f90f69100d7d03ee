#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "live/LiveModeController.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoicePlayback.h"
#include "narration/VoiceStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderStore.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>

// The listening and reading actions of the menus, keys, selection strip and player bar: narration
// (each with a fresh voice runtime), its read-along highlight, reading view and rate, the speed
// reader on a selection or on narration, and the review of a recorded session.

namespace {
// Selection readers run at a fixed, comfortable rate.
constexpr int voiceSelectionReaderWordsPerMinute = 320;
}  // namespace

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
  // The start reports its own failures.
  const QString trimmed = text.trimmed();
  speedReaderController->start(trimmed, QStringLiteral("from p.%1").arg(page), page, voiceSelectionReaderWordsPerMinute,
                               speedReaderRuntime());
  if (ui->activeModal() != ActiveModal::speedReader) return;
  speedReader->setContinuousEnabled(true);
  statusStore->setCurrent(QStringLiteral("Speed reading from selection on p.%1").arg(page));
}

void AppState::replayLiveSession(const QString& sessionFolder) {
  // A recording's folder is never opened as the workspace: it is reviewed in the live panel.
  liveModeController->replay(QUrl::fromLocalFile(sessionFolder));
}

void AppState::updateKaraokeHighlight() {
  DocumentViewportController& viewport = DocumentViewportController::shared();
  VoiceStore& store = *voiceStore;
  const std::optional<double> spoken = voice->spokenFraction();
  if (store.displayMode() != ReadingDisplayMode::karaoke || !store.hasLoadedAudio() || !spoken) {
    viewport.clearKaraoke();
    return;
  }
  const VoicePlaybackProgressStore& progress = store.playbackProgress();
  if (!store.playing() && progress.duration() > 0 &&
      progress.currentTime() >= progress.duration() - karaokeFinishedMargin) {
    store.setCurrentSpokenWord(QString());
    viewport.clearKaraoke();
    return;
  }

  const std::optional<NarrationPagePosition> position = voice->currentPagePosition();
  std::optional<QString> selectionText;
  if (store.loadedSelectionID()) selectionText = store.targetSelectionText();
  // Loaded audio is a page range only with its start (a selection without a page has none): a
  // missing end, or one before the start, leaves the start page alone.
  int first = store.targetSelectionPage().value_or(1);
  int last = first;
  if (position) {
    first = last = position->page;
  } else if (const std::optional<int> start = store.loadedPageStart()) {
    first = *start;
    last = std::max(store.loadedPageEnd().value_or(first), first);
  }
  std::optional<FoldedString::Range> chunkRange;
  if (position && position->chunkRawRange) {
    chunkRange = FoldedString::Range{int(position->chunkRawRange->start), int(position->chunkRawRange->end())};
  }
  const std::optional<QString> word =
      viewport.showKaraoke(first, last, selectionText, chunkRange, position ? position->chunkText : std::nullopt,
                           position ? position->fraction : *spoken, position ? position->chunkFraction : 0.0);
  if (selectionText && !word) {
    // The selection's words are not on the page: nothing to show.
    store.setCurrentSpokenWord(QString());
    viewport.clearKaraoke();
    return;
  }
  store.setCurrentSpokenWord(word.value_or(QString()));
  if (store.karaokeAutoFollowEnabled() && word) viewport.followKaraoke();
}

void AppState::setReadingDisplayMode(ReadingDisplayMode mode) {
  DocumentViewportController& viewport = DocumentViewportController::shared();
  if (mode == ReadingDisplayMode::karaoke && voiceStore->displayMode() == ReadingDisplayMode::karaoke) {
    updateKaraokeHighlight();
    if (viewport.revealKaraoke()) statusStore->setCurrent(QStringLiteral("Revealed current narrated word"));
    return;
  }
  voiceStore->setDisplayMode(mode);
  if (mode == ReadingDisplayMode::orp) {
    viewport.clearKaraoke();
    startVoiceSyncedSpeedReaderFromNarration();
  } else {
    if (ui->activeModal() == ActiveModal::speedReader) ui->setActiveModal(std::nullopt);
    updateKaraokeHighlight();
    viewport.revealKaraoke();
  }
  statusStore->setCurrent(QStringLiteral("Reading view: ") + readingDisplayModeLabel(mode));
}

void AppState::toggleKaraokeFollow() {
  if (voiceStore->displayMode() == ReadingDisplayMode::orp) setReadingDisplayMode(ReadingDisplayMode::karaoke);
  const bool following = !voiceStore->karaokeAutoFollowEnabled();
  voiceStore->setKaraokeAutoFollowEnabled(following);
  if (following) {
    updateKaraokeHighlight();
    DocumentViewportController::shared().followKaraoke();
  }
  statusStore->setCurrent(following ? QStringLiteral("Karaoke highlight follow on")
                                    : QStringLiteral("Karaoke highlight follow off"));
}

void AppState::startVoiceSyncedSpeedReaderFromNarration() {
  VoiceStore& store = *voiceStore;
  if (!store.hasLoadedAudio()) {
    statusStore->setCurrent(QStringLiteral("No voice audio loaded"));
    return;
  }
  if (store.loadedSelectionID() && !store.targetSelectionText().isEmpty()) {
    speedReaderController->start(store.targetSelectionText(), QStringLiteral("Selection"), store.targetSelectionPage(),
                                 voiceSelectionReaderWordsPerMinute, speedReaderRuntime());
  } else if (store.loadedPageStart() && store.loadedPageEnd()) {
    // The page being spoken, kept within the loaded pages (towards the end first, then the start).
    const std::optional<NarrationPagePosition> position = voice->currentPagePosition();
    int page = position ? position->page : *store.loadedPageStart();
    page = std::max(std::min(page, *store.loadedPageEnd()), *store.loadedPageStart());
    speedReaderController->start(QString::number(page), speedReaderRuntime());
  }
  if (ui->activeModal() != ActiveModal::speedReader) return;
  speedReader->setVoiceSyncEnabled(true);
  store.setDisplayMode(ReadingDisplayMode::orp);
  if (!store.playing()) voiceController->togglePlayback(voiceRuntime());
  statusStore->setCurrent(QStringLiteral("Voice-synced speed reader"));
}

void AppState::adjustAudioRate(int step) {
  const float rate = VoiceNarrator::snappedRate(voiceStore->rate() + 0.25f * float(step));
  voiceStore->setRate(rate);
  // A narrator that shows no player holds no audio to speed up, and its publish would lay its
  // hidden, empty player over the panel just opened. Every narration starts at the stored rate.
  if (voice->snapshot().visible) voice->setRate(voiceStore->rate());
  // Said at either bound too, so a key press that changes nothing still answers.
  statusStore->setCurrent(QStringLiteral("Voice speed ") + VoiceStore::rateLabel(voiceStore->rate()));
}
