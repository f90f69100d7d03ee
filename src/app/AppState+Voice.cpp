#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "documents/tabs/DocumentStore.h"
#include "model_service/TarnwickModelServiceClient.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoicePlayback.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>
#include <tuple>
#include <utility>

// The listening actions of the menus, keys, selection strip and player bar: narration (each with
// a fresh voice runtime), narration from a selected word, its read-along highlight, reading view
// and rate.

namespace {
// The narrated pages as the loaded narration gives them: only with a start page (a selection
// read without a page leaves an end page behind and no start). A missing end, or one before the
// start, stands for the start page alone.
std::optional<std::pair<int, int>> voiceLoadedPageRange(const VoiceStore& store) {
  const std::optional<int> start = store.loadedPageStart();
  if (!start) return std::nullopt;
  return std::pair{*start, std::max(store.loadedPageEnd().value_or(*start), *start)};
}
}  // namespace

void AppState::anticipateSpeech() {
  if (speechAnticipated_) return;
  // A cloud voice needs no local service; a later switch to the local one still finds the next sign.
  if (VoiceController::narrationEngine(*settings) == QLatin1String("elevenlabs")) return;
  speechAnticipated_ = true;
  // Not kept: it ends on its own, and a start that fails is tried again by the first request.
  QCoro::Task<ClientResult<void>> preparing = TarnwickModelServiceClient::shared().prepareService();
}

AppState::NarrationHooks AppState::narrationHooks() {
  NarrationHooks hooks = narrationHooks_;
  if (!hooks.currentPagePosition) hooks.currentPagePosition = [this] { return voice->currentPagePosition(); };
  if (!hooks.spokenFraction) hooks.spokenFraction = [this] { return voice->spokenFraction(); };
  if (!hooks.seekToPage)
    hooks.seekToPage = [this](int page, double fraction) { return voice->seekToPage(page, fraction); };
  if (!hooks.seekToFraction) hooks.seekToFraction = [this](double fraction) { voice->seekToFraction(fraction); };
  if (!hooks.togglePlayPause) hooks.togglePlayPause = [this] { voice->togglePlayPause(); };
  if (!hooks.togglePlayback) hooks.togglePlayback = [this] { voiceController->togglePlayback(voiceRuntime()); };
  if (!hooks.savedSession) {
    hooks.savedSession = [this](int page) { return voiceController->savedSession(page, voiceRuntime()); };
  }
  if (!hooks.loadSavedSession) {
    hooks.loadSavedSession = [this](const PersistedVoiceSession& session, bool replay) {
      voiceController->loadSavedSession(session, voiceRuntime(), replay);
    };
  }
  if (!hooks.handleVoiceCommand) {
    hooks.handleVoiceCommand = [this](const QString& argument) {
      voiceController->handleVoiceCommand(argument, voiceRuntime());
    };
  }
  if (!hooks.speakSelection) {
    hooks.speakSelection = [this](const QString& text, std::optional<int> page) {
      voiceController->speakSelection(text, page, voiceRuntime());
    };
  }
  if (!hooks.narrateFromSelectedWord) {
    hooks.narrateFromSelectedWord = [this](const QString& text, int page) {
      voiceController->narrateFromSelectedWord(text, page, voiceRuntime());
    };
  }
  if (!hooks.toggleContinuousNarration) {
    hooks.toggleContinuousNarration = [this] { voiceController->toggleContinuousNarration(voiceRuntime()); };
  }
  if (!hooks.continueAfterPage) {
    hooks.continueAfterPage = [this](int page) { voiceController->continueAfterPage(page, voiceRuntime()); };
  }
  return hooks;
}

void AppState::playCurrentPageVoice(bool speak) {
  // The voice panel toggle: closing the panel stops the voice.
  if (voiceStore->visible()) {
    voiceController->stopVoice(voiceRuntime());
    return;
  }
  voiceController->openVoicePanel(voiceRuntime());
  if (speak && voiceStore->visible()) generateCurrentPageVoice();
}

void AppState::speakSelectionOrPage() { voiceController->speakSelectionOrPage(voiceRuntime()); }

void AppState::updateKaraokeHighlight() {
  const NarrationHooks hooks = narrationHooks();
  DocumentViewportController& viewport = DocumentViewportController::shared();
  VoiceStore& store = *voiceStore;
  const std::optional<double> spoken = hooks.spokenFraction();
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

  const std::optional<NarrationPagePosition> position = hooks.currentPagePosition();
  std::optional<QString> selectionText;
  if (store.loadedSelectionID()) selectionText = store.targetSelectionText();
  int first = store.targetSelectionPage().value_or(1);
  int last = first;
  if (position) {
    first = last = position->page;
  } else if (const std::optional<std::pair<int, int>> loaded = voiceLoadedPageRange(store)) {
    std::tie(first, last) = *loaded;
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

void AppState::narrateFromSelectedWord(const std::optional<QString>& text, std::optional<int> page) {
  const NarrationHooks hooks = narrationHooks();
  DocumentViewportController& viewport = DocumentViewportController::shared();
  QString reading;
  int readingPage = 1;
  if (text) {
    reading = *text;
    readingPage = page.value_or(1);
    // A PDF selection comes with its page and its text to the page's end; a web selection is
    // found in the page texts, and the page's own read-along starts at it.
    if (!viewport.pdfView()) {
      if (const DocumentDriverPtr driver = documents->driver()) {
        const std::optional<QString> prefix = viewport.webSelectionPrefix(reading.trimmed());
        if (const std::optional<LocatedSelection> located =
                locateSelectionInDocument(reading, readingPage, *driver, prefix)) {
          reading = located->text;
          readingPage = located->page;
        }
      }
      viewport.beginKaraoke(*text);
    }
  } else {
    const std::optional<SelectionPageText> fromStart = viewport.textFromSelectionStart();
    if (!fromStart) {
      statusStore->setCurrent(QStringLiteral("Select a word to narrate from"));
      return;
    }
    reading = fromStart->text;
    readingPage = fromStart->pageNumber;
  }

  // Inside the narration already loaded, playback moves to the word.
  const std::optional<std::pair<int, int>> loaded = voiceLoadedPageRange(*voiceStore);
  if (loaded && readingPage >= loaded->first && readingPage <= loaded->second) {
    const std::optional<SelectionStartPosition> position = viewport.selectionStartPosition();
    if (position && hooks.seekToPage(position->pageNumber, position->fraction)) {
      voiceStore->setDisplayMode(ReadingDisplayMode::karaoke);
      if (!voiceStore->playing()) hooks.togglePlayPause();
      hooks.continueAfterPage(position->pageNumber);
      updateKaraokeHighlight();
      statusStore->setCurrent(QStringLiteral("Narrating from selected word"));
      return;
    }
  }
  voiceStore->setDisplayMode(ReadingDisplayMode::karaoke);
  hooks.narrateFromSelectedWord(reading, readingPage);
}

void AppState::narrateSelection(const QString& selected, const QString& fromSelection, int page) {
  // One word says where to start reading; more words are the passage to read, ending where it ends.
  const QString passage = selected.trimmed();
  if (std::any_of(passage.cbegin(), passage.cend(), [](QChar c) { return c.isSpace(); })) {
    narrationHooks().speakSelection(passage, page);
    return;
  }
  narrateFromSelectedWord(fromSelection, page);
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
