/*
 * Carries out the voice commands: play or pause, speak pages or a selection, stop, and keep the
 * voice panel's target current. The target is shared state in VoiceStore: showSelectionTarget
 * writes it, clearSelectionTarget removes it, and a stored selection id makes later commands act
 * on the selection instead of the viewed page. Where a live selection and a stored one are both
 * considered, the live one wins. Generation itself is handed to startPageGeneration and
 * startSelectionGeneration.
 */
#include "narration/VoiceController.h"

#include "app/state/StatusStore.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/text/PageRange.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "platform/web/WebViewSurface.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

void VoiceController::report(const VoiceRuntime& runtime, const QString& message) {
  if (runtime.status) runtime.status->reportCommandOutcome(message);
}

DocumentDriverPtr VoiceController::openDriver(const VoiceRuntime& runtime) {
  return runtime.documents ? runtime.documents->driver() : DocumentDriverPtr();
}

QString VoiceController::rangeLabel(int first, int last) {
  return first == last ? QStringLiteral("p.%1").arg(first) : QStringLiteral("p.%1-%2").arg(first).arg(last);
}

int VoiceController::pageCount(const VoiceRuntime& runtime) {
  const DocumentDriverPtr driver = openDriver(runtime);
  // At least 1 even without a document, because callers use it as the upper bound of a clamp that
  // starts at 1, and std::clamp needs its bounds in order.
  return std::max(driver ? driver->pageCount() : 0, 1);
}

int VoiceController::viewedPage(const VoiceRuntime& runtime) {
  const std::optional<int> page =
      runtime.viewport.currentPageNumber ? runtime.viewport.currentPageNumber() : std::nullopt;
  // An unknown page counts as 1, and a page past the end is pulled back: 12 in a document of 10
  // pages gives 10.
  return std::clamp(page.value_or(1), 1, pageCount(runtime));
}

std::optional<VoiceController::SelectionVoiceTarget> VoiceController::viewerSelectionTarget(
    const VoiceRuntime& runtime) const {
  const QString text = runtime.viewport.selectedText ? runtime.viewport.selectedText() : QString();
  const std::optional<int> page =
      runtime.viewport.selectionPageNumber ? runtime.viewport.selectionPageNumber() : std::nullopt;
  return makeSelectionTarget(text, page, runtime);
}

std::optional<VoiceController::SelectionVoiceTarget> VoiceController::storedSelectionTarget(
    const VoiceRuntime& runtime) const {
  if (!runtime.voiceStore) return std::nullopt;
  const VoiceStore& store = *runtime.voiceStore;
  // Both an id and text that is not blank are needed; the page may be missing.
  if (!store.targetSelectionID() || store.targetSelectionText().trimmed().isEmpty()) return std::nullopt;
  auto target = makeSelectionTarget(store.targetSelectionText(), store.targetSelectionPage(), runtime);
  // The id stays the one the panel shows, even when the engine or voice changed since.
  if (target) target->id = *store.targetSelectionID();
  return target;
}

void VoiceController::clearSelectionTarget(const VoiceRuntime& runtime) {
  if (!runtime.voiceStore) return;
  // The id matters most here: togglePlayback and generateCurrentPage take its presence alone as
  // the sign that a selection is the target.
  runtime.voiceStore->setTargetSelectionID(std::nullopt);
  runtime.voiceStore->setTargetSelectionText(QString());
  runtime.voiceStore->setTargetSelectionPage(std::nullopt);
}

// Detaches the buffer callback from the narrator and forgets the page being appended and the page
// that failed, so neither carries over into a later continuous run. Audio already buffered is not
// touched here.
void VoiceController::endContinuousMode(const VoiceRuntime& runtime) {
  if (runtime.voice) {
    runtime.voice->onContinuousBufferNeeded = nullptr;
    runtime.voice->setLastContinuousPlaybackPage(std::nullopt);
  }
  continuousAppendPageInFlight_.reset();
  continuousFailedPage_.reset();
  if (runtime.voiceStore) {
    runtime.voiceStore->setContinuousEnabled(false);
    runtime.voiceStore->setContinuousStatus(QStringLiteral("Off"));
  }
}

void VoiceController::stopVoice(const VoiceRuntime& runtime) {
  // Comes first, so the buffer callback is already gone when the narrator is told to stop.
  endContinuousMode(runtime);
  if (runtime.voice) {
    runtime.voice->setContinuousMode(false, true, false);
    runtime.voice->stop();
  }
  if (runtime.voiceStore) {
    VoiceStore& store = *runtime.voiceStore;
    store.setVisible(false);
    store.setLoading(false);
    store.setGenerating(false);
    store.setPlaying(false);
  }
  report(runtime, QStringLiteral("Voice stopped"));
}

// Tries loaded audio first, then the target selection, then a saved session of the current page.
// When none of them applies it only reports and refreshes the hint; it does not start generating
// the page.
void VoiceController::togglePlayback(const VoiceRuntime& runtime) {
  if (!runtime.voiceStore) return;
  VoiceStore& store = *runtime.voiceStore;
  if (store.hasAudioForTarget() || store.hasLoadedAudio()) {
    runtime.prepareAudioOutput();
    if (runtime.voice) runtime.voice->togglePlayPause();
    return;
  }
  // Has to come before the page lookup: showSelectionTarget also sets the current page, so a
  // selection's page could otherwise bring up that page's saved narration.
  if (store.targetSelectionID()) {
    replaySelection(runtime);
    return;
  }
  const std::optional<int> page = store.currentPage();
  if (!page) {
    report(runtime, QStringLiteral("Open a document first"));
    return;
  }
  // The saved narration plays as it is: making the page again would pay for cloud speech twice.
  if (const std::optional<PersistedVoiceSession> saved = savedSession(*page, runtime)) {
    loadSavedSession(*saved, runtime, true);
    return;
  }
  report(runtime, QStringLiteral("No voice audio for p.%1").arg(*page));
  updatePageHint(runtime);
}

void VoiceController::handleVoiceCommand(const QString& argument, const VoiceRuntime& runtime) {
  const DocumentDriverPtr driver = openDriver(runtime);
  if (!driver) {
    report(runtime, QStringLiteral("Open a document first"));
    return;
  }
  const std::optional<PageRange> range = parsePageRange(argument, viewedPage(runtime), pageCount(runtime));
  if (!range) {
    report(runtime, voiceUsage);
    return;
  }
  const QString label = rangeLabel(range->first, range->last);
  startPageGeneration(driver, range->first, range->last, label, runtime);
  const QString message = QStringLiteral("Voice started · ") + label;
  report(runtime, message);
  runtime.pushAgentStatus(message, std::nullopt);
}

// A stored selection id wins over the viewed page. Callers that want the page must clear the
// selection target first, as handleSelectedText does.
void VoiceController::generateCurrentPage(const VoiceRuntime& runtime) {
  if (runtime.voiceStore && runtime.voiceStore->targetSelectionID()) {
    speakCurrentSelection(runtime);
  } else if (openDriver(runtime)) {
    // The empty argument leaves the range to parsePageRange, which is given the viewed page.
    handleVoiceCommand(QString(), runtime);
  } else {
    report(runtime, QStringLiteral("Open a document first"));
  }
}

void VoiceController::openVoicePanel(const VoiceRuntime& runtime) {
  if (!runtime.voiceStore || !runtime.settings) return;
  applyNarrationDefaults(runtime);
  VoiceStore& store = *runtime.voiceStore;
  // Visible and not loading must be set before refreshVoicePanelTarget runs: it returns at once
  // for a hidden panel, and updatePageHint leaves the hint alone while loading.
  store.setVisible(true);
  store.setLoading(false);
  store.setPlaying(false);
  store.playbackProgress().setCurrentTime(0);
  store.playbackProgress().setDuration(0);
  store.setRate(VoiceNarrator::snappedRate(store.rate()));
  store.setEngineDescription(engineDescription(*runtime.settings));
  store.setError(QString());
  refreshVoicePanelTarget(runtime);
  report(runtime, QStringLiteral("Voice panel"));
}

void VoiceController::speakSelection(const QString& text, std::optional<int> page, const VoiceRuntime& runtime) {
  const std::optional<SelectionVoiceTarget> target = makeSelectionTarget(text, page, runtime);
  if (!target || !runtime.voiceStore) {
    report(runtime, QStringLiteral("No text to speak"));
    return;
  }
  // The store must hold the target before the last call: speakCurrentSelection takes no text and
  // falls back to the stored one when the viewer reports no selection.
  showSelectionTarget(*target, runtime);
  VoiceStore& store = *runtime.voiceStore;
  store.setVisible(true);
  // From here on updateSelectionTarget leaves the panel's target alone.
  store.setLoading(true);
  store.setGenerating(false);
  store.setGenerationStatus(QStringLiteral("Preparing selected text audio..."));
  store.setPlaying(false);
  store.playbackProgress().setCurrentTime(0);
  store.playbackProgress().setDuration(0);
  store.setError(QString());
  report(runtime, QStringLiteral("Generating voice audio for selection..."));
  speakCurrentSelection(runtime);
}

void VoiceController::speakCurrentSelection(const VoiceRuntime& runtime) {
  std::optional<SelectionVoiceTarget> target = viewerSelectionTarget(runtime);
  if (!target) target = storedSelectionTarget(runtime);
  if (!target) {
    report(runtime, QStringLiteral("Select text to speak"));
    refreshVoicePanelTarget(runtime);
    return;
  }
  // Written back to the store, so the panel shows the same target that is generated, whichever
  // source it came from.
  showSelectionTarget(*target, runtime);
  startSelectionGeneration(*target, runtime);
}

// Asks the viewport for selected text first and then, if there is a web view, the page itself by
// script. Every path ends in handleSelectedText, where text that yields no target means the page
// is spoken instead.
void VoiceController::speakSelectionOrPage(const VoiceRuntime& runtime) {
  const QString selected = runtime.viewport.selectedText ? runtime.viewport.selectedText().trimmed() : QString();
  if (!selected.isEmpty()) {
    handleSelectedText(selected, runtime);
    return;
  }
  WebViewSurface* web = runtime.viewport.webView ? runtime.viewport.webView() : nullptr;
  if (!web) {
    handleSelectedText(QString(), runtime);
    return;
  }
  // The page answers later, on the main thread; a controller gone by then ends the chain.
  web->evaluateScript(selectionScript, [self = QPointer(this), runtime](const QVariant& result) {
    // The callback holds its own copy of the runtime, since the caller's reference need not last
    // until the answer arrives.
    if (!self) return;
    // Any result that is not a string counts as no selection.
    const QString text = result.typeId() == QMetaType::QString ? result.toString().trimmed() : QString();
    self->handleSelectedText(text, runtime);
  });
}

void VoiceController::handleSelectedText(const QString& text, const VoiceRuntime& runtime) {
  if (const std::optional<SelectionVoiceTarget> target = makeSelectionTarget(text, std::nullopt, runtime)) {
    showSelectionTarget(*target, runtime);
    speakCurrentSelection(runtime);
    return;
  }
  // Without this, generateCurrentPage would find an older selection's id and speak that instead of
  // the page.
  clearSelectionTarget(runtime);
  generateCurrentPage(runtime);
}

void VoiceController::narrateFromSelectedWord(const QString& text, int page, const VoiceRuntime& runtime) {
  const std::optional<SelectionVoiceTarget> target = makeSelectionTarget(text, page, runtime);
  if (!target) {
    report(runtime, QStringLiteral("No text available from this word"));
    return;
  }
  showSelectionTarget(*target, runtime);
  // Started with this target directly: speakCurrentSelection would prefer whatever the viewer has
  // selected over the text that begins at the word.
  startSelectionGeneration(*target, runtime);
  continueAfterPage(page, runtime);
  report(runtime, QStringLiteral("Generating narration from selected word onward"));
}

// Unlike stopVoice, this cancels only the generation: the panel stays open and the narrator's
// stop() is not called, so buffered chunks can still be played.
void VoiceController::stopGeneration(const VoiceRuntime& runtime) {
  endContinuousMode(runtime);
  if (!runtime.voice) return;
  runtime.voice->cancelGeneration();
  // Read after the cancel, so the message reflects what is left.
  const QString message = runtime.voice->chunkDurations().empty()
                              ? QStringLiteral("Generation stopped")
                              : QStringLiteral("Generation stopped · buffered audio retained");
  report(runtime, message);
  if (runtime.status) runtime.status->showHotkeyToast(message, QStringLiteral("stop.circle.fill"), toastDuration);
}

void VoiceController::updateSelectionTarget(const VoiceRuntime& runtime) {
  if (!runtime.voiceStore || !runtime.settings) return;
  VoiceStore& store = *runtime.voiceStore;
  // What plays or is being made keeps the panel's target.
  if (store.playing() || store.loading() || store.generating()) return;
  // Only the live selection counts here, with no fallback to the stored one: deselecting in the
  // viewer takes a visible panel back to the page hint.
  const std::optional<SelectionVoiceTarget> target = viewerSelectionTarget(runtime);
  if (store.visible()) {
    store.setEngineDescription(engineDescription(*runtime.settings));
    if (target) {
      showSelectionTarget(*target, runtime);
    } else {
      updatePageHint(runtime);
    }
    return;
  }
  // A hidden panel stays hidden, which is why showSelectionTarget is not called for a new
  // selection here; only a target whose selection has gone is dropped.
  if (!target) clearSelectionTarget(runtime);
}

void VoiceController::refreshVoicePanelTarget(const VoiceRuntime& runtime) {
  if (!runtime.voiceStore || !runtime.settings || !runtime.voiceStore->visible()) return;
  runtime.voiceStore->setEngineDescription(engineDescription(*runtime.settings));
  std::optional<SelectionVoiceTarget> target = viewerSelectionTarget(runtime);
  // The stored target is kept when the viewer has no selection, so a refresh alone does not lose
  // it.
  if (!target) target = storedSelectionTarget(runtime);
  if (target) {
    showSelectionTarget(*target, runtime);
  } else {
    updatePageHint(runtime);
  }
}

// Makes the panel visible as a side effect, so call it only where opening the panel is wanted.
void VoiceController::showSelectionTarget(const SelectionVoiceTarget& target, const VoiceRuntime& runtime) {
  if (!runtime.voiceStore) return;
  VoiceStore& store = *runtime.voiceStore;
  store.setVisible(true);
  store.setTargetSelectionID(target.id);
  store.setTargetSelectionText(target.text);
  store.setTargetSelectionPage(target.page);
  store.setCurrentPage(target.page);
  store.setTitle(QStringLiteral("Voice · Selection"));
  const std::optional<QString> folder = selectionAudioFolder(target.id);
  // No folder for the id counts as not saved.
  const bool saved = folder && QFileInfo::exists(*folder);
  store.setPageHint(selectionHint(target.page, target.characterCount, saved));
}

void VoiceController::updatePageHint(const VoiceRuntime& runtime) {
  // Done before the visibility check, so the selection target goes even when the panel is hidden.
  clearSelectionTarget(runtime);
  if (!runtime.voiceStore || !runtime.voiceStore->visible()) return;
  VoiceStore& store = *runtime.voiceStore;
  if (runtime.settings) store.setEngineDescription(engineDescription(*runtime.settings));
  if (!openDriver(runtime)) {
    store.setCurrentPage(std::nullopt);
    store.setTitle(QStringLiteral("Voice"));
    store.setPageHint(QStringLiteral("Open a document, then press G to generate audio."));
    return;
  }
  const int page = viewedPage(runtime);
  store.setCurrentPage(page);
  // The page number follows the viewer, but the title and hint stay as they are during loading.
  if (store.loading()) return;
  if (store.playing()) {
    store.setPageHint(QStringLiteral("Viewing p.%1. Press G to generate audio for this page.").arg(page));
  } else if (store.hasAudioForCurrentPage()) {
    store.setPageHint(QStringLiteral("Audio loaded for p.%1. Press Space to play or pause.").arg(page));
  } else {
    // With audio loaded for another page the title is left alone; only the hint speaks of the
    // viewed page.
    if (!store.hasLoadedAudio()) store.setTitle(QStringLiteral("Voice · p.%1").arg(page));
    store.setPageHint(savedSession(page, runtime)
                          ? QStringLiteral("Viewing p.%1. Saved audio exists; press G to load or regenerate.").arg(page)
                          : QStringLiteral("Viewing p.%1. Press G to generate audio for this page.").arg(page));
  }
}

QString VoiceController::pageLabel(int offset, const VoiceRuntime& runtime) const {
  if (!openDriver(runtime)) return QStringLiteral("p.1");
  // Clamped at both ends: on p.10 of 10 an offset of 1 still gives p.10, and on p.1 an offset of
  // -1 gives p.1.
  return QStringLiteral("p.%1").arg(std::clamp(viewedPage(runtime) + offset, 1, pageCount(runtime)));
}
