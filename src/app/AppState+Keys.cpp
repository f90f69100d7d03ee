#include "app/AppState.h"

#include "app/ModifierFlagsMonitor.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "base/WeakCallback.h"
#include "commands/HotkeyController.h"
#include "commands/HotkeyRuntime.h"
#include "commands/KeymapRegistry.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/DocumentEditingSession.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "live/LiveModeStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceRuntime.h"
#include "narration/VoiceStore.h"
#include "persistence/SettingsStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/GoogleCloudQuizTTSPlayer.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "shell/RootLayout.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "xray/XRayStore.h"

#include <QKeyEvent>

#include <utility>

// The routing of every key of the application: the key scopes first, then the live quiz's Space
// and the fallback key handler; the things Escape closes; hold-to-talk.

namespace {
// How high each thing Escape closes lies on screen; Escape closes the highest first.
namespace SurfaceLayer {
constexpr int unseen = 0;   // listening, with nothing of its own on screen
constexpr int panel = 1;    // the side column and the player strip along the bottom
constexpr int page = 2;     // marks, highlights and selections drawn on the page
constexpr int card = 3;     // cards and bars floating over the document
constexpr int modal = 4;    // the one modal over the document area
constexpr int window = 5;   // the overlay over the whole window
constexpr int popover = 6;  // a popover over the page; an overlay coming over one closes it
}  // namespace SurfaceLayer
constexpr auto layer(int value) {
  return [value] { return value; };
}

// Only these four take part in a chord.
quint64 keyRoutingModifiers(const KeyEvent& event) { return event.modifierFlags & ModifierFlags::matchMask; }

// The held modifiers in the key layer's flags: Ctrl is the command key, Alt the option key and
// Meta the control key.
quint64 keyRoutingFlags(Qt::KeyboardModifiers modifiers) {
  quint64 flags = 0;
  if (modifiers & Qt::ShiftModifier) flags |= ModifierFlags::shift;
  if (modifiers & Qt::ControlModifier) flags |= ModifierFlags::command;
  if (modifiers & Qt::AltModifier) flags |= ModifierFlags::option;
  if (modifiers & Qt::MetaModifier) flags |= ModifierFlags::control;
  return flags;
}
}  // namespace

void AppState::installHotkeyMonitors() {
  if (hotkeyMonitorsInstalled_) return;
  hotkeyMonitorsInstalled_ = true;
  registerDefaultKeyScopes();
  registerDismissibleSurfaces();
  ModifierFlagsMonitor::KeyRoutes routes;
  routes.keyDown = weakCallback<bool(const QKeyEvent&)>(
      *this, [](AppState& s, const QKeyEvent& event) { return s.handleKeyDown(KeyEvent::fromQKeyEvent(event)); },
      false);
  routes.keyUp = weakCallback<bool(const QKeyEvent&)>(
      *this, [](AppState& s, const QKeyEvent& event) { return s.handleKeyUp(KeyEvent::fromQKeyEvent(event)); }, false);
  // A bare typed key belongs to the focused field, never to a menu's bare-key shortcut.
  routes.keepsFromShortcuts = weakCallback<bool(const QKeyEvent&)>(
      *this,
      [](AppState& s, const QKeyEvent& event) {
        const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        return modifiers == Qt::NoModifier && !event.text().isEmpty() && event.text().at(0).isPrint() &&
               s.keymap->isTextInputFocused();
      },
      false);
  routes.focusTakesKey = weakCallback<bool(const QKeyEvent&)>(
      *this, [](AppState& s, const QKeyEvent& event) { return s.focusKeyTest_ && s.focusKeyTest_(event); }, false);
  routes.isFocusDelivery = focusDeliveryTest_;
  routes.navigationButton = weakCallback<bool(bool)>(
      *this,
      [](AppState& s, bool forward) {
        if (forward) {
          s.navigateForward();
        } else {
          s.navigateBack();
        }
        return true;
      },
      false);
  modifierFlagsMonitor_->setKeyRoutes(std::move(routes));
}

bool AppState::handleKeyDown(const KeyEvent& event) {
  const quint64 modifiers = keyRoutingModifiers(event);
  const bool inText = keymap->isTextInputFocused();
  // Alt+/ in an editing session: the command field with the session's commands.
  if (const std::shared_ptr<DocumentEditingSession>& session = documents->editingSession();
      session && event.keyCode == KeyCodes::slash && modifiers == ModifierFlags::option) {
    switch (session->kind()) {
      case DocumentEditingSession::Kind::markdown: openOmnibar(QStringLiteral(":")); break;
      case DocumentEditingSession::Kind::csv: openOmnibar(QStringLiteral(":csv ")); break;
      case DocumentEditingSession::Kind::code: openOmnibar(QStringLiteral(":code ")); break;
    }
    return true;
  }
  if (event.keyCode == KeyCodes::two && modifiers == ModifierFlags::shift && !inText) {
    openOmnibar(QStringLiteral("@"));
    return true;
  }
  if (event.keyCode == KeyCodes::escape && ui->omnibarVisible()) {
    ui->setOmnibarVisible(false);
    ui->setCommandBarBlurRequest(ui->commandBarBlurRequest() + 1);
    return true;
  }
  if (event.keyCode == KeyCodes::escape && modifiers == 0 && (inText || ui->isFindBarFocused())) {
    if (keymap->handle(event)) return true;
    if (inText && escapeInTextClosesModal()) {
      closeActiveModal();
    } else {
      unfocusTextInput();
    }
    return true;
  }
  if ((modifiers & ModifierFlags::command) || (!ui->isCommandBarFocused() && !ui->isFindBarFocused())) {
    if (keymap->handle(event)) return true;
    if (inText) return false;
    if (handleLiveQuizSpaceDown(event)) return true;
    return hotkeyController->handle(event, hotkeyRuntime());
  }
  if (keymap->handle(event)) return true;
  return hotkeyController->handle(event, hotkeyRuntime());
}

bool AppState::handleKeyUp(const KeyEvent& event) {
  if (keymap->isTextInputFocused()) return false;
  return handleLiveQuizSpaceUp(event);
}

void AppState::handleModifierFlags(Qt::KeyboardModifiers modifiers) { handleFlagsChanged(keyRoutingFlags(modifiers)); }

void AppState::handleFlagsChanged(quint64 modifierFlags) {
  ui->setCommandKeyHeld(modifierFlags & ModifierFlags::command);
  ui->setControlKeyHeld(modifierFlags & ModifierFlags::control);
  if (!hotkeyMonitorsInstalled_) return;
  const quint64 chord = modifierFlags & ModifierFlags::matchMask;
  if (chord == (ModifierFlags::control | ModifierFlags::option)) {
    if (!pushToTalkHotkeyDown_) {
      pushToTalkHotkeyDown_ = true;
      pushToTalkPressed();
    }
    return;
  }
  if (pushToTalkHotkeyDown_) {
    // Any change away from the chord releases it, adding a key included; the next change may
    // start the live modifier.
    pushToTalkHotkeyDown_ = false;
    pushToTalkReleased();
    return;
  }
  if (chord == (ModifierFlags::shift | ModifierFlags::option)) {
    if (!liveModifierHotkeyDown_) {
      liveModifierHotkeyDown_ = true;
      liveModifierPressed();
    }
    return;
  }
  liveModifierHotkeyDown_ = false;
}

void AppState::registerDismissibleSurfaces() {
  const LiveModeStore* live = liveMode.get();
  const VoiceStore* voice = voiceStore.get();
  const UIStore* window = ui.get();
  const AgentStore* assistant = agent.get();
  const PassageThreadStore* threads = passageThreads.get();
  const QuizStore* quizStore = quiz.get();
  const XRayStore* entities = xray.get();
  const auto dismiss = [this](void (*body)(AppState&)) { return weakCallback<void()>(*this, body); };
  // The "modal" surface below closes the settings window too.
  if (dropSettingsSurface_) std::exchange(dropSettingsSurface_, nullptr)();
  keymap->registerSurface(
      QStringLiteral("liveExpanded"), [live] { return live->expanded(); },
      dismiss([](AppState& s) { s.liveMode->setExpanded(false); }), layer(SurfaceLayer::window));
  keymap->registerSurface(
      QStringLiteral("audioPlayer"), [voice] { return voice->visible(); },
      dismiss([](AppState& s) { s.voiceController->stopVoice(s.voiceRuntime()); }), layer(SurfaceLayer::panel));
  keymap->registerSurface(
      QStringLiteral("findSidebar"), [window] { return window->findVisible(); },
      dismiss([](AppState& s) { s.uiController->closeFind(*s.ui, *s.statusStore); }),
      // The floating find bar lies over the document; the search tab is a panel.
      [window] {
        return window->leftSidebarTab() == LeftSidebarTab::search &&
                       window->searchPresentation() == SearchPresentation::overlay
                   ? SurfaceLayer::card
                   : SurfaceLayer::panel;
      });
  // The marks leave the page with their label, not only the stored list.
  keymap->registerSurface(
      QStringLiteral("agentHighlights"), [assistant] { return !assistant->activeHighlights().isEmpty(); },
      dismiss([](AppState& s) { s.clearAgentHighlights(); }), layer(SurfaceLayer::page));
  keymap->registerSurface(
      QStringLiteral("regionSelection"), [window] { return window->visualRegionSelection().has_value(); },
      dismiss([](AppState& s) { s.clearSelectedRegion(); }), layer(SurfaceLayer::page));
  keymap->registerSurface(
      QStringLiteral("regionSelectionMode"), [window] { return window->visualRegionSelectionMode(); },
      dismiss([](AppState& s) { s.cancelRegionSelectionMode(); }), layer(SurfaceLayer::page));
  keymap->registerSurface(
      QStringLiteral("threadCard"), [threads] { return threads->selectedThreadId().has_value(); },
      dismiss([](AppState& s) {
        if (const std::optional<QString> selected = s.passageThreads->selectedThreadId()) {
          s.passageThreadController->closeThread(*selected, *s.passageThreads);
        }
      }),
      layer(SurfaceLayer::card));
  keymap->registerSurface(
      QStringLiteral("modal"), [window] { return window->activeModal().has_value(); },
      dismiss([](AppState& s) { s.closeActiveModal(); }), layer(SurfaceLayer::modal));
  keymap->registerSurface(
      QStringLiteral("liveLayer"),
      [assistant, quizStore] {
        return assistant->showModeEnabled() || assistant->liveResponseVisible() || assistant->voiceModeEnabled() ||
               assistant->voiceListening() || quizStore->liveOverlayVisible();
      },
      dismiss([](AppState& s) { s.clearLiveLayer(); }), layer(SurfaceLayer::card));
  keymap->registerSurface(
      QStringLiteral("liveListening"),
      [assistant, quizStore] { return assistant->voiceListening() || quizStore->liveListening(); },
      dismiss([](AppState& s) { s.stopLiveListening(); }), layer(SurfaceLayer::unseen));
  keymap->registerSurface(
      QStringLiteral("popover"), [this] { return popoverHooks_.isOpen && popoverHooks_.isOpen(); },
      dismiss([](AppState& s) {
        if (s.popoverHooks_.closeTop) s.popoverHooks_.closeTop();
      }),
      layer(SurfaceLayer::popover));
  // The entity card docked over the document's top-trailing corner.
  keymap->registerSurface(
      QStringLiteral("xray"), [entities] { return entities->isVisible(); },
      dismiss([](AppState& s) { s.xray->close(); }), layer(SurfaceLayer::card));
}

bool AppState::escapeInTextClosesModal() const {
  // The field of an overlay over the window (the recent library's filter) is the
  // overlay's: Escape closes it, as from anywhere else in it. The settings' fields hold edits not
  // yet saved: there Escape leaves the field first.
  const std::optional<ActiveModal> modal = ui->activeModal();
  return modal && RootLayout::modalCoversWindow(*modal) && *modal != ActiveModal::settings &&
         !ui->isCommandBarFocused() && !ui->isFindBarFocused();
}

void AppState::closeActiveModal() {
  const std::optional<ActiveModal> modal = ui->activeModal();
  if (!modal) return;
  switch (*modal) {
    case ActiveModal::autoScroll: closeAutoScroll(); return;
    case ActiveModal::quiz:
      // A flashcard review in the modal ends first; the modal stays for the next Escape.
      if (ui->quizStudyMode() == QuizStudyMode::flashcards &&
          (flashcardStore->isReviewing() || flashcardStore->sessionCompleted())) {
        FlashcardController::exitReview(*flashcardStore);
        return;
      }
      ui->setActiveModal(std::nullopt);
      statusStore->setCurrent(QStringLiteral("Closed quiz"));
      return;
    case ActiveModal::passageThread:
      ui->collapsePassageThread();
      statusStore->setCurrent(QStringLiteral("Collapsed passage thread"));
      return;
    case ActiveModal::speedReader:
      ui->setActiveModal(std::nullopt);
      statusStore->setCurrent(QStringLiteral("Closed speed reader"));
      return;
    case ActiveModal::settings: closeSettingsModal(); return;
    case ActiveModal::documentMap:
    case ActiveModal::hotkeys:
    case ActiveModal::statusHistory:
    case ActiveModal::recentLibrary:
    case ActiveModal::xray: ui->setActiveModal(std::nullopt); return;
  }
}

void AppState::clearLiveLayer() {
  clearAgentHighlights();
  if (agent->voiceModeEnabled() || agent->voiceListening()) {
    agentVoiceInputController->cancel(agentVoiceInputRuntime());
  }
  if (quiz->liveOverlayVisible()) quizController->toggleLiveQuizMode(quizRuntime());
  statusStore->setCurrent(QStringLiteral("Cleared"));
}

void AppState::stopLiveListening() {
  if (agent->voiceListening() || agent->voiceModeEnabled()) {
    agentVoiceInputController->cancel(agentVoiceInputRuntime());
  }
  if (quiz->liveListening()) quizController->pauseLiveListening(quizRuntime());
  voice->stop();
  statusStore->setCurrent(QStringLiteral("Live activity stopped"));
}

void AppState::pushToTalkPressed() {
  if (agent->voiceListening()) {
    statusStore->setCurrent(QStringLiteral("Push-to-talk active"));
    return;
  }
  // With voice input off nothing listens: voice mode stays off, so no unseen live layer is left
  // for the next Escape to close before what the reader sees.
  if (!settings->quizVoiceInputEnabled()) {
    toggleAgentVoiceInput();
    return;
  }
  // The microphone is the assistant's while it listens.
  if (quiz->liveListening()) quizController->pauseLiveListening(quizRuntime());
  agent->setLiveResponseVisible(true);
  agent->setVoiceModeEnabled(true);
  agent->setVoiceStatus(QStringLiteral("Push-to-talk: hold Meta+Alt"));
  statusStore->setCurrent(QStringLiteral("Hold Meta+Alt to talk"));
  toggleAgentVoiceInput();
}

void AppState::pushToTalkReleased() {
  if (agent->voiceListening()) {
    agent->setVoiceStatus(QStringLiteral("Released. Submitting..."));
    statusStore->setCurrent(QStringLiteral("Released push-to-talk"));
    toggleAgentVoiceInput();
  } else if (agent->voiceModeEnabled()) {
    agent->setVoiceStatus(QStringLiteral("Live ready"));
  }
}

void AppState::liveModifierPressed() {
  if (liveQuizOverlayOwnsKeyboard()) {
    quizController->advanceLiveOverlayIfAnswered(quizRuntime());
  } else {
    statusStore->setCurrent(QStringLiteral("Use Meta+Alt hold-to-talk for agent voice"));
  }
}

bool AppState::liveQuizOverlayOwnsKeyboard() const {
  const bool quizShown =
      ui->activeModal() == ActiveModal::quiz || (ui->showAgentPanel() && ui->sidePanelTab() == SidePanelTab::quiz);
  return quizShown && quiz->liveOverlayVisible() && !quiz->questions().isEmpty() && !ui->isCommandBarFocused() &&
         !keymap->isTextInputFocused();
}

bool AppState::handleLiveQuizSpaceDown(const KeyEvent& event) {
  if (event.keyCode != KeyCodes::space || !liveQuizOverlayOwnsKeyboard()) return false;
  if (event.isARepeat) return true;
  liveSpaceHoldActivated_ = false;
  const quint64 task = ++lastLiveSpaceHoldTask_;
  liveSpaceHoldTask_ = task;
  clock_.schedule(liveSpaceHoldDelay, this, [this, task] {
    if (liveSpaceHoldTask_ != task) return;
    liveSpaceHoldTask_.reset();
    if (!liveQuizOverlayOwnsKeyboard()) return;
    liveSpaceHoldActivated_ = true;
    quizController->advanceLiveOverlayIfAnswered(quizRuntime());
  });
  return true;
}

bool AppState::handleLiveQuizSpaceUp(const KeyEvent& event) {
  if (event.keyCode != KeyCodes::space || !liveQuizOverlayOwnsKeyboard()) return false;
  liveSpaceHoldTask_.reset();
  if (liveSpaceHoldActivated_) {
    liveSpaceHoldActivated_ = false;
    return true;
  }
  // A tap: the question speech pauses or resumes, the microphone let go first.
  const QuizRuntime runtime = quizRuntime();
  quizController->stopListeningForAudioPlayback(runtime);
  prepareAudioOutput();
  quizController->ttsPlayer->togglePause();
  QuizController::logLiveQuizEvent(QStringLiteral("audio_toggle"), QString(), *quiz);
  return true;
}

void AppState::unfocusTextInput() {
  clearKeyFocus();
  ui->setIsFindBarFocused(false);
  statusStore->setCurrent(QStringLiteral("Unfocused"));
}
