#include "app/AppState.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/WeakCallback.h"
#include "documents/tabs/DocumentStore.h"
#include "narration/VoiceStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderSessionRuntime.h"
#include "speed_reader/SpeedReaderStore.h"
#include "viewer/DocumentViewportController.h"

#include <algorithm>

// The speed reader started from a selection, and voice sync: the reader paced by narration of
// the same pages or text, shown in ORP. Voice sync acts only while the reader is shown.

namespace {
// Selection readers run at a fixed, comfortable rate.
constexpr int speedReadingSelectionWordsPerMinute = 320;
// The passage quiz: six questions of every kind.
constexpr int speedReaderPassageQuestionCount = 6;
}  // namespace

void AppState::speedReadFromSelection(const QString& text, int page) {
  QString reading = text.trimmed();
  int readingPage = page;
  if (const DocumentDriverPtr driver = documents->driver()) {
    const std::optional<QString> prefix = DocumentViewportController::shared().webSelectionPrefix(reading);
    if (const std::optional<LocatedSelection> located = locateSelectionInDocument(reading, page, *driver, prefix)) {
      reading = located->text;
      readingPage = located->page;
    }
  }
  // The start reports its own failures.
  speedReaderController->start(reading, QStringLiteral("from p.%1").arg(readingPage), readingPage,
                               speedReadingSelectionWordsPerMinute, speedReaderRuntime());
  if (ui->activeModal() != ActiveModal::speedReader) return;
  speedReader->setContinuousEnabled(true);
  statusStore->setCurrent(QStringLiteral("Speed reading from selection on p.%1").arg(readingPage));
}

void AppState::toggleVoiceSyncedSpeedReader() {
  const bool shown = ui->activeModal() == ActiveModal::speedReader;
  if (shown && speedReader->voiceSyncEnabled()) {
    turnOffVoiceSync();
    return;
  }
  if (!shown) speedReaderController->start(QString(), speedReaderRuntime());
  if (ui->activeModal() == ActiveModal::speedReader) startVoiceSyncInSpeedReader();
}

void AppState::turnOffVoiceSync() {
  speedReader->setVoiceSyncEnabled(false);
  if (voiceStore->playing()) narrationHooks().togglePlayback();
  statusStore->setCurrent(QStringLiteral("Voice sync off"));
}

void AppState::startVoiceSyncInSpeedReader() {
  const NarrationHooks hooks = narrationHooks();
  speedReader->setVoiceSyncEnabled(true);
  voiceStore->setDisplayMode(ReadingDisplayMode::orp);
  DocumentViewportController::shared().clearKaraoke();
  statusStore->setCurrent(QStringLiteral("Voice-synced speed reader"));

  const VoiceStore& store = *voiceStore;
  const int first = speedReader->rangeStart();
  const int last = speedReader->rangeEnd();
  // Audio of a selection never stands for the reader's pages.
  const bool matchingAudio = store.hasLoadedAudio() && !store.loadedSelectionID() && store.loadedPageStart() == first &&
                             store.loadedPageEnd() == last;
  if (matchingAudio) {
    if (!store.playing()) hooks.togglePlayback();
    return;
  }
  if (!speedReader->sourceIsPageRange()) {
    hooks.speakSelection(speedReader->sourceText(), first);
    return;
  }
  if (first == last) {
    if (const std::optional<PersistedVoiceSession> saved = hooks.savedSession(first)) {
      hooks.loadSavedSession(*saved, true);
      return;
    }
  }
  hooks.handleVoiceCommand(first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
}

void AppState::startVoiceSyncedSpeedReaderFromNarration() {
  const NarrationHooks hooks = narrationHooks();
  VoiceStore& store = *voiceStore;
  if (!store.hasLoadedAudio()) {
    statusStore->setCurrent(QStringLiteral("No voice audio loaded"));
    return;
  }
  if (store.loadedSelectionID() && !store.targetSelectionText().isEmpty()) {
    speedReaderController->start(store.targetSelectionText(), QStringLiteral("Selection"), store.targetSelectionPage(),
                                 speedReadingSelectionWordsPerMinute, speedReaderRuntime());
  } else if (store.loadedPageStart() && store.loadedPageEnd()) {
    // The page being spoken, kept within the loaded pages (towards the end first, then the start).
    const std::optional<NarrationPagePosition> position = hooks.currentPagePosition();
    int page = position ? position->page : *store.loadedPageStart();
    page = std::max(std::min(page, *store.loadedPageEnd()), *store.loadedPageStart());
    speedReaderController->start(QString::number(page), speedReaderRuntime());
  }
  if (ui->activeModal() != ActiveModal::speedReader) return;
  speedReader->setVoiceSyncEnabled(true);
  store.setDisplayMode(ReadingDisplayMode::orp);
  if (!store.playing()) hooks.togglePlayback();
  statusStore->setCurrent(QStringLiteral("Voice-synced speed reader"));
}

void AppState::followNarratedPageInSpeedReader(int page) {
  if (ui->activeModal() != ActiveModal::speedReader || !speedReader->voiceSyncEnabled() ||
      !speedReader->sourceIsPageRange()) {
    return;
  }
  if (speedReader->rangeStart() != page || speedReader->rangeEnd() != page) {
    speedReaderController->start(QStringLiteral("%1 --wpm %2").arg(page).arg(speedReader->wpm()), speedReaderRuntime());
  }
  // Every start turns voice sync off; the reader follows the voice still.
  speedReader->setVoiceSyncEnabled(true);
  voiceStore->setDisplayMode(ReadingDisplayMode::orp);
}

void AppState::resumeVoiceSyncIfActive() {
  if (speedReader->voiceSyncEnabled() && ui->activeModal() == ActiveModal::speedReader) startVoiceSyncInSpeedReader();
}

void AppState::quizSpeedReaderPassage(const QString& text, int firstPage, int lastPage, const QString& label) {
  const QuizRuntime runtime = quizRuntime();
  ui->setQuizStudyMode(QuizStudyMode::questions);
  quiz->setRangeLabel(label);
  quiz->continuousGenerationProvider.reset();
  quiz->setSourceLabel(QStringLiteral("passage"));
  quiz->setSourceItems({});
  // The passage is the quiz's one source: saved questions of its pages, or the sources of an
  // earlier quiz, would take its place (at the start and as practice goes on).
  quiz->continuousSourceNames = {QStringLiteral("passage")};
  quizController->startQuizGeneration(text, firstPage, lastPage, label, DeepQuizQuestionMode::mixed,
                                      speedReaderPassageQuestionCount, QString(), runtime);
}

SpeedReaderSessionRuntime AppState::speedReaderSessionRuntime() {
  SpeedReaderSessionRuntime runtime;
  runtime.speedReader = speedReader.get();
  runtime.documents = documents.get();
  runtime.ui = ui.get();
  runtime.status = statusStore.get();
  runtime.settings = settings.get();
  runtime.narrationPagePosition = weakCallback<std::optional<SpeedReaderNarrationPosition>()>(
      *this,
      [](AppState& state) -> std::optional<SpeedReaderNarrationPosition> {
        const std::optional<NarrationPagePosition> position = state.narrationHooks().currentPagePosition();
        if (!position) return std::nullopt;
        return SpeedReaderNarrationPosition{position->page, position->fraction};
      },
      std::nullopt);
  runtime.spokenFraction = weakCallback<std::optional<double>()>(
      *this, [](AppState& state) { return state.narrationHooks().spokenFraction(); }, std::nullopt);
  runtime.seekNarration = weakCallback<void(double)>(
      *this, [](AppState& state, double fraction) { state.narrationHooks().seekToFraction(fraction); });
  runtime.narrationHasLoadedAudio = weakCallback<bool()>(
      *this, [](AppState& state) { return state.voiceStore->hasLoadedAudio(); }, false);
  runtime.narrationPlaying = weakCallback<bool()>(
      *this, [](AppState& state) { return state.voiceStore->playing(); }, false);
  runtime.toggleNarration =
      weakCallback<void()>(*this, [](AppState& state) { state.narrationHooks().togglePlayback(); });
  runtime.stepNarrationRate =
      weakCallback<void(int)>(*this, [](AppState& state, int step) { state.adjustAudioRate(step); });
  runtime.toggleContinuousNarration =
      weakCallback<void()>(*this, [](AppState& state) { state.narrationHooks().toggleContinuousNarration(); });
  runtime.narrationContinuous = weakCallback<bool()>(
      *this, [](AppState& state) { return state.voiceStore->continuousEnabled(); }, false);
  runtime.goToPage = weakCallback<void(int)>(*this, [](AppState& state, int page) { state.goToPage(page); });
  runtime.startOnPages = weakCallback<void(const QString&)>(*this, [](AppState& state, const QString& arguments) {
    state.speedReaderController->start(arguments, state.speedReaderRuntime());
  });
  runtime.resumeVoiceSync = weakCallback<void()>(*this, [](AppState& state) { state.resumeVoiceSyncIfActive(); });
  runtime.followNarratedPage =
      weakCallback<void(int)>(*this, [](AppState& state, int page) { state.followNarratedPageInSpeedReader(page); });
  runtime.startPassageQuiz = weakCallback<void(const QString&, int, int, const QString&)>(
      *this, [](AppState& state, const QString& text, int firstPage, int lastPage, const QString& label) {
        state.quizSpeedReaderPassage(text, firstPage, lastPage, label);
      });
  return runtime;
}
