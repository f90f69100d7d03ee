#include "commands/HotkeyController.h"

#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "commands/KeyActions.h"
#include "documents/tabs/DocumentController.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"

namespace {
// What the rules compare: the characters ignoring modifiers, lower-cased, as a whole.
QString hotkeyText(const KeyEvent& event) { return event.charactersIgnoringModifiers.value_or(QString()).toLower(); }

// The text as a decimal integer with an optional sign; none for anything else.
std::optional<int> hotkeyNumber(const QString& text) {
  bool ok = false;
  const int number = text.toInt(&ok, 10);
  return ok ? std::optional(number) : std::nullopt;
}

void hotkeySay(const HotkeyRuntime& runtime, const QString& message) {
  if (runtime.status) runtime.status->setCurrent(message);
}

DocumentViewportController& hotkeyViewer() { return DocumentViewportController::shared(); }

bool isReturnKey(const KeyEvent& event) {
  return event.keyCode == KeyCodes::returnKey || event.keyCode == KeyCodes::keypadEnter;
}

// The quiz keys the modal and the study panel share: Space while the live overlay shows, an
// answer by number, Return for the next question. True when one of them applied.
bool hotkeyAnswerOrAdvance(const KeyEvent& event, const HotkeyRuntime& runtime) {
  QuizController* controller = runtime.quizController.data();
  if (!controller || !runtime.quiz) return false;
  if (event.keyCode == KeyCodes::space && runtime.quiz->liveOverlayVisible()) {
    controller->advanceLiveOverlayIfAnswered(runtime.quizRuntime());
    return true;
  }
  // The characters as typed, not lower-cased.
  if (const std::optional<int> number = hotkeyNumber(event.charactersIgnoringModifiers.value_or(QString()));
      number && *number >= 1 && *number <= 4) {
    controller->answer(*number - 1, runtime.quizRuntime());
    return true;
  }
  if (isReturnKey(event)) {
    controller->nextQuestion(runtime.quizRuntime());
    return true;
  }
  return false;
}

void closeActiveTabWithToast(const HotkeyRuntime& runtime) {
  if (!runtime.documentController || !runtime.status) return;
  KeyActions::closeActiveTab(*runtime.documentController, runtime.documentRuntime(), *runtime.status);
}
}  // namespace

bool HotkeyController::handle(const KeyEvent& event, const HotkeyRuntime& runtime) const {
  if (!runtime.ui) return false;
  if (event.modifierFlags & ModifierFlags::command) return handleCommandKey(event, runtime);

  UIStore& ui = *runtime.ui;
  const QString text = hotkeyText(event);
  if (textInputTest_ && textInputTest_()) return false;
  // Alt and Meta chords are the desktop's and the menus' here (mnemonics, input methods), never
  // single-key reading keys.
  if (event.modifierFlags & (ModifierFlags::option | ModifierFlags::control)) return false;
  if (runtime.isLiveModeRecording() && text == u"v") {
    hotkeySay(runtime, QStringLiteral("Narration is off while Live Mode is recording"));
    return true;
  }
  if (const std::optional<SecondaryShortcutMode> mode = modalSecondaryMode(runtime)) {
    return handleSecondaryMode(*mode, event, runtime);
  }
  if (event.keyCode == KeyCodes::escape) {
    switch (ui.topDismissiblePresentation().value_or(DismissiblePresentation::modal)) {
      case DismissiblePresentation::leftSidebar: runtime.hideLeftSidebar(); return true;
      case DismissiblePresentation::rightPanel:
        ui.setShowAgentPanel(false);
        hotkeySay(runtime, QStringLiteral("Panel hidden"));
        return true;
      case DismissiblePresentation::modal: break;
    }
  }
  if (ui.activeModal() == ActiveModal::quiz) {
    // The flashcards shown there take their keys in their own scope; the quiz behind them takes none.
    if (ui.quizStudyMode() == QuizStudyMode::flashcards) return false;
    return handleQuizKey(event, runtime);
  }
  if (ui.activeModal() == ActiveModal::settings) return false;
  if (ui.activeModal() == ActiveModal::hotkeys && text == u"?") {
    ui.setActiveModal(std::nullopt);
    hotkeySay(runtime, QStringLiteral("Closed hotkeys"));
    return true;
  }
  if (ui.isCommandBarFocused()) {
    if (event.keyCode == KeyCodes::escape || (event.keyCode == KeyCodes::deleteKey && runtime.commandTextIsEmpty())) {
      ui.setCommandBarBlurRequest(ui.commandBarBlurRequest() + 1);
      return true;
    }
    return false;
  }
  if (ui.findVisible() && ui.isFindBarFocused()) return false;

  if (PassageThreadStore* threads = runtime.passageThreads; threads && runtime.passageThreadController) {
    PassageThreadController& controller = *runtime.passageThreadController;
    if (const std::optional<QString> active = threads->activeThreadId()) {
      // Either way the composer lets go of the keyboard, so the next keys are reading keys again.
      if (event.keyCode == KeyCodes::escape) {
        controller.closeThread(*active, *threads);
        runtime.clearKeyFocus();
        return true;
      }
      if (event.keyCode == KeyCodes::deleteKey && threads->activeComposerEmpty()) {
        threads->setActiveThreadId(std::nullopt);
        runtime.clearKeyFocus();
        return true;
      }
    }
    if (const std::optional<QString> selected = threads->selectedThreadId()) {
      if (event.keyCode == KeyCodes::escape || event.keyCode == KeyCodes::deleteKey) {
        controller.closeThread(*selected, *threads);
        return true;
      }
      if (event.characters.value_or(QString()) == u"@") {
        threads->setPendingComposerActivation(*selected);
        return true;
      }
      if (event.keyCode == KeyCodes::tab) {
        if (event.modifierFlags & ModifierFlags::shift) {
          controller.openPreviousThread(*threads);
        } else {
          controller.openNextThread(*threads);
        }
        return true;
      }
    } else if (event.keyCode == KeyCodes::tab && !threads->visibleAnchors().isEmpty()) {
      controller.openVisibleThread(*threads);
      return true;
    }
  }

  for (const SecondaryShortcutMode mode : panelSecondaryModes(runtime)) {
    if (handleSecondaryMode(mode, event, runtime)) return true;
  }

  // Only while the study panel shows the questions: over its flashcards the quiz keys are theirs.
  if (ui.showAgentPanel() && ui.sidePanelTab() == SidePanelTab::quiz &&
      ui.quizStudyMode() == QuizStudyMode::questions && runtime.quiz && !runtime.quiz->questions().isEmpty()) {
    if (hotkeyAnswerOrAdvance(event, runtime)) return true;
    if (QuizController* quiz = runtime.quizController.data()) {
      if (text == u"b") {
        quiz->previousQuestion(runtime.quizRuntime());
        return true;
      }
      if (text == u"y") {
        quiz->resetQuiz(runtime.quizRuntime());
        return true;
      }
      if (text == u"h") {
        QuizController::showHint(runtime.quizRuntime());
        return true;
      }
      if (text == u"x") {
        quiz->exitQuizAndReport(runtime.quizRuntime());
        return true;
      }
      if (text == u"r") {
        QuizController::toggleSource(runtime.quizRuntime());
        return true;
      }
    }
    if (text == u"f") {
      ui.setShowAgentPanel(false);
      hotkeySay(runtime, QStringLiteral("Focused document"));
      return true;
    }
  }
  return handleReadingKey(event, runtime);
}

bool HotkeyController::handleCommandKey(const KeyEvent& event, const HotkeyRuntime& runtime) const {
  UIStore& ui = *runtime.ui;
  const QString text = hotkeyText(event);
  const quint64 flags = event.modifierFlags;
  const bool withShift = flags & ModifierFlags::shift;
  const bool withOption = flags & ModifierFlags::option;
  const bool region = ui.visualRegionSelection().has_value();
  if (text == u"s" && withShift && withOption) {
    runtime.toggleVoiceSyncedSpeedReader();
    return true;
  }
  if (text == u"o" && withShift) {
    runtime.copyOCRTextForSelectedRegion();
    return true;
  }
  // The region's chords carry Shift: plain Ctrl+C, Ctrl+A, Ctrl+S and Ctrl+R stay Copy, Select All,
  // Save and Refresh whether or not a region is selected.
  if (region && !ui.isCommandBarFocused() && withShift && !withOption) {
    if (text == u"c") {
      runtime.copySelectedRegionImage();
      return true;
    }
    if (text == u"a") {
      runtime.attachSelectedRegionToCommandBar();
      return true;
    }
    if (text == u"e") {
      runtime.readSelectedRegionWithSpeedReader();
      return true;
    }
  }
  if (text == u"r" && withOption) {
    runtime.requestActiveTabRename();
    return true;
  }
  if (text == u"n") {
    if (ui.activeModal() == ActiveModal::recentLibrary) {
      ui.setActiveModal(std::nullopt);
      hotkeySay(runtime, QStringLiteral("Closed recent library"));
    } else {
      runtime.openRecentLibraryModal();
    }
    return true;
  }
  // Ctrl+Alt+T is the Reading menu's Toggle Theme.
  if (text == u"t" && !withOption) {
    if (withShift) {
      runtime.addThreadFromSelection();
    } else {
      runtime.openOmnibar();
    }
    return true;
  }
  const bool forward = text == u"]" || text == u"}";
  // With Alt the brackets turn the page (the Navigate menu's own chords), never the panel's tab.
  if ((forward || text == u"[" || text == u"{") && !withOption) {
    if (!withShift) {
      runtime.cyclePanelTab(!forward);
    } else if (runtime.documentController) {
      if (forward) {
        runtime.documentController->selectNextTab(runtime.documentRuntime());
      } else {
        runtime.documentController->selectPreviousTab(runtime.documentRuntime());
      }
    }
    return true;
  }
  if (text == u"w") {
    closeActiveTabWithToast(runtime);
    return true;
  }
  if (text == u"r" && withShift) {
    runtime.startVisualRegionSelection();
    return true;
  }
  if (text == u"m" && withOption && !withShift) {
    runtime.toggleAgentVoiceInput();
    return true;
  }
  if (const std::optional<int> number = hotkeyNumber(text); number && *number >= 1 && *number <= 9) {
    if (runtime.documentController) runtime.documentController->switchToTabByDigit(*number, runtime.documentRuntime());
    return true;
  }
  // Anything else with Ctrl goes on, so Ctrl+C without a region reaches the focused widget's copy.
  return false;
}

bool HotkeyController::handleQuizKey(const KeyEvent& event, const HotkeyRuntime& runtime) const {
  if (runtime.ui->isCommandBarFocused()) return false;
  if (hotkeyAnswerOrAdvance(event, runtime)) return true;
  QuizController* quiz = runtime.quizController.data();
  if (!quiz) return false;
  const QString text = hotkeyText(event);
  if (text == u"b") {
    quiz->previousQuestion(runtime.quizRuntime());
    return true;
  }
  if (text == u"y") {
    quiz->resetQuiz(runtime.quizRuntime());
    return true;
  }
  if (text == u"p") {
    const QuizRuntime quizRuntime = runtime.quizRuntime();
    if (runtime.quiz && quizRuntime.database)
      runtime.quiz->setHistoryRows(quizRuntime.database->recentQuizSessions(12));
    runtime.ui->setSidePanelTab(SidePanelTab::quiz);
    return true;
  }
  return false;
}

bool HotkeyController::handleReadingKey(const KeyEvent& event, const HotkeyRuntime& runtime) const {
  UIStore& ui = *runtime.ui;
  const QString text = hotkeyText(event);
  const auto turn = [&runtime](void (DocumentViewportController::*step)()) {
    (hotkeyViewer().*step)();
    runtime.refreshViewportStatus();
    return true;
  };
  const auto glide = [](double distance) {
    hotkeyViewer().queueKeyboardScroll(distance);
    return true;
  };
  // The key codes first: where J, K, D and U type those letters the key-code amounts apply.
  switch (event.keyCode) {
    case KeyCodes::leftArrow: return turn(&DocumentViewportController::previousPage);
    case KeyCodes::rightArrow: return turn(&DocumentViewportController::nextPage);
    case KeyCodes::j:
    case KeyCodes::downArrow: return glide(-KeyActions::lineStep);
    case KeyCodes::k:
    case KeyCodes::upArrow: return glide(KeyActions::lineStep);
    case KeyCodes::d: return glide(-KeyActions::largeStep);
    case KeyCodes::u: return glide(KeyActions::largeStep);
    default: break;
  }
  if (event.keyCode == KeyCodes::escape) {
    if (runtime.voiceStore && runtime.voiceStore->visible()) {
      runtime.closeAudioPanel();
      return true;
    }
    if (runtime.agentVoiceListening()) {
      runtime.cancelAgentVoiceInput();
      return true;
    }
    if (runtime.liveLayerVisible()) {
      runtime.closeLiveLayer();
      return true;
    }
    runtime.closeXRay();
    if (!ui.activeModal()) return false;
    ui.setActiveModal(std::nullopt);
    hotkeySay(runtime, QStringLiteral("Closed modal"));
    return true;
  }
  if (text == u":") {
    runtime.requestCommandBarFocus(true);
    return true;
  }
  if (text == u"?") {
    toggleModal(ActiveModal::hotkeys, runtime, QStringLiteral("Hotkeys"), QStringLiteral("Closed hotkeys"));
    return true;
  }
  if (text == u"p") {
    ui.setShowAgentPanel(!ui.showAgentPanel());
    hotkeySay(runtime, ui.showAgentPanel() ? QStringLiteral("Panel shown") : QStringLiteral("Panel hidden"));
    return true;
  }
  if (text == u"o") {
    ui.setFindVisible(!ui.findVisible());
    if (ui.findVisible()) ui.setLeftSidebarTab(LeftSidebarTab::outline);
    hotkeySay(runtime, ui.findVisible() ? QStringLiteral("Sidebar shown") : QStringLiteral("Sidebar hidden"));
    return true;
  }
  if (text == u"t") {
    runtime.uiController.toggleDarkMode();
    return true;
  }
  if (text == u"h" || text == u"[") return turn(&DocumentViewportController::previousPage);
  if (text == u"l" || text == u"]") return turn(&DocumentViewportController::nextPage);
  if (text == u"w") return turn(&DocumentViewportController::zoomToFitWidth);
  if (text == u"e") return turn(&DocumentViewportController::zoomToReadingColumn);
  if (text == u"r") return turn(&DocumentViewportController::zoomToFitPage);
  if (text == u"=" || text == u"+") return turn(&DocumentViewportController::zoomIn);
  if (text == u"-" || text == u"_") return turn(&DocumentViewportController::zoomOut);
  if (text == u"0") return turn(&DocumentViewportController::resetZoom);
  if (text == u"j") return glide(-2 * KeyActions::lineStep);
  if (text == u"k") return glide(2 * KeyActions::lineStep);
  if (text == u"d") return glide(-2 * KeyActions::largeStep);
  if (text == u"u") return glide(2 * KeyActions::largeStep);
  if (text == u"n" || text == u"m") {
    const bool down = text == u"n";
    if (ui.showAgentPanel()) {
      ui.setPanelScrollDirection(down ? 1 : -1);
      ui.setPanelScrollToken(ui.panelScrollToken() + 1);
      return true;
    }
    return glide(down ? -KeyActions::largeStep : KeyActions::largeStep);
  }
  if (text == u" ") {
    hotkeyViewer().scrollByViewport(event.modifierFlags & ModifierFlags::shift, KeyActions::pageFraction);
    return true;
  }
  if (text == u"s") {
    runtime.toggleSpeedReader();
    return true;
  }
  if (text == u"c") {
    runtime.openFlashcards();
    return true;
  }
  if (text == u"q") {
    runtime.toggleChips();
    hotkeySay(runtime, ui.chipsCollapsed() ? QStringLiteral("Chips hidden") : QStringLiteral("Chips shown"));
    return true;
  }
  if (text == u"v") {
    runtime.playCurrentPageVoice();
    return true;
  }
  if (text == u"a") {
    if (ui.activeModal() != ActiveModal::autoScroll) {
      runtime.openAutoScroll(std::nullopt);
    } else {
      runtime.closeAutoScroll();
    }
    return true;
  }
  if (text == u"x") {
    closeActiveTabWithToast(runtime);
    return true;
  }
  if (text == u"g") {
    std::optional<Clock::TimePoint> lastGAt = runtime.getLastGAt();
    const bool jump = KeyActions::completesDoubleG(lastGAt, clock_.now());
    if (jump) {
      hotkeyViewer().scrollToTop();
      runtime.refreshViewportStatus();
    }
    runtime.setLastGAt(lastGAt);
    return true;
  }
  return false;
}

std::optional<HotkeyController::SecondaryShortcutMode> HotkeyController::modalSecondaryMode(
    const HotkeyRuntime& runtime) {
  if (!runtime.ui) return std::nullopt;
  if (runtime.ui->activeModal() == ActiveModal::speedReader) return SecondaryShortcutMode::speedReader;
  if (runtime.ui->activeModal() == ActiveModal::autoScroll) return SecondaryShortcutMode::autoScroll;
  return std::nullopt;
}

QList<HotkeyController::SecondaryShortcutMode> HotkeyController::panelSecondaryModes(const HotkeyRuntime& runtime) {
  QList<SecondaryShortcutMode> modes;
  if (!runtime.ui) return modes;
  const UIStore& ui = *runtime.ui;
  const bool quizOnScreen =
      ui.activeModal() == ActiveModal::quiz || (ui.showAgentPanel() && ui.sidePanelTab() == SidePanelTab::quiz);
  if (runtime.quiz && runtime.quiz->liveOverlayVisible() && !runtime.quiz->questions().isEmpty() && quizOnScreen) {
    modes << SecondaryShortcutMode::liveQuiz;
  }
  if (runtime.voiceStore && runtime.voiceStore->visible()) modes << SecondaryShortcutMode::voice;
  return modes;
}

bool HotkeyController::handleSecondaryMode(SecondaryShortcutMode mode, const KeyEvent& event,
                                           const HotkeyRuntime& runtime) const {
  const QString text = hotkeyText(event);
  switch (mode) {
    case SecondaryShortcutMode::speedReader:
      if (text == u"v") {
        runtime.playCurrentPageVoice();
        return true;
      }
      if (text == u"s") {
        runtime.toggleSpeedReader();
        return true;
      }
      switch (event.keyCode) {
        case KeyCodes::j:
        case KeyCodes::downArrow: hotkeyViewer().queueKeyboardScroll(-KeyActions::lineStep); return true;
        case KeyCodes::k:
        case KeyCodes::upArrow: hotkeyViewer().queueKeyboardScroll(KeyActions::lineStep); return true;
        case KeyCodes::d: hotkeyViewer().queueKeyboardScroll(-KeyActions::largeStep); return true;
        case KeyCodes::u: hotkeyViewer().queueKeyboardScroll(KeyActions::largeStep); return true;
        default: return false;
      }
    case SecondaryShortcutMode::autoScroll:
      if (runtime.ui && runtime.ui->isCommandBarFocused()) return false;
      if (text == u"a") {
        runtime.closeAutoScroll();
        return true;
      }
      if (event.keyCode == KeyCodes::j || event.keyCode == KeyCodes::k) {
        runtime.adjustAutoScrollSpeed(event.keyCode == KeyCodes::j ? -1 : 1);
        return true;
      }
      if (event.keyCode == KeyCodes::space || isReturnKey(event)) {
        runtime.toggleAutoScrollPlayback();
        return true;
      }
      return false;
    case SecondaryShortcutMode::liveQuiz:
      if (event.keyCode != KeyCodes::space || !runtime.quizController) return false;
      runtime.quizController->advanceLiveOverlayIfAnswered(runtime.quizRuntime());
      return true;
    case SecondaryShortcutMode::voice:
      if (event.keyCode == KeyCodes::space) {
        runtime.toggleAudioPlayPause();
        return true;
      }
      if (text == u"-" || text == u"_") {
        runtime.adjustAudioRate(-1);
        return true;
      }
      if (text == u"=" || text == u"+") {
        runtime.adjustAudioRate(1);
        return true;
      }
      if (text == u"g") {
        runtime.generateCurrentPageVoice();
        return true;
      }
      return false;
  }
  return false;
}

void HotkeyController::toggleModal(ActiveModal modal, const HotkeyRuntime& runtime, const QString& openMessage,
                                   const QString& closeMessage) {
  if (!runtime.ui) return;
  const bool shown = runtime.ui->activeModal() == modal;
  runtime.ui->setActiveModal(shown ? std::nullopt : std::optional(modal));
  hotkeySay(runtime, shown ? closeMessage : openMessage);
}
