#include "app/AppState.h"

#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "base/WeakCallback.h"
#include "commands/KeyActions.h"
#include "commands/KeymapRegistry.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardStore.h"
#include "live/LiveModeController.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "shell/SelectionActionPopoverManager.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"

#include <utility>

// The application's default key map: what each key does in which scope, and the small actions
// only keys reach. Conditions read a few store fields and allocate nothing; actions hold the
// application state weakly and do nothing once it is gone.

namespace {

KeyToken character(const char* text) { return KeyToken::character(QString::fromUtf8(text)); }
KeyToken code(KeyCode keyCode) { return KeyToken::code(keyCode); }

KeyBinding binding(const QString& id, KeyToken token, quint64 modifiers, const char* legend,
                   std::function<bool()> action) {
  return KeyBinding{id, std::move(token), modifiers, legend ? std::optional(QString::fromUtf8(legend)) : std::nullopt,
                    std::move(action)};
}

// An action that always takes the key.
template <typename Body>
std::function<bool()> taking(AppState& state, Body body) {
  return weakCallback<bool()>(
      state,
      [body = std::move(body)](AppState& alive) {
        body(alive);
        return true;
      },
      false);
}

// An action that answers itself whether it took the key.
template <typename Body>
std::function<bool()> deciding(AppState& state, Body body) {
  return weakCallback<bool()>(state, std::move(body), false);
}

void report(AppState& state, const QString& text) { state.statusStore->setCurrent(text); }

// The viewport steps of the reading keys: page, fit and zoom steps refresh the labels after them,
// glides do not.
std::function<bool()> viewportStep(AppState& state, void (DocumentViewportController::*step)()) {
  return taking(state, [step](AppState& s) {
    (DocumentViewportController::shared().*step)();
    s.refreshViewportStatus();
  });
}
std::function<bool()> glide(AppState& state, double distance) {
  return taking(state, [distance](AppState&) { DocumentViewportController::shared().queueKeyboardScroll(distance); });
}

// The quiz keys, each with a fresh quiz runtime.
std::function<bool()> quizStep(AppState& state, void (QuizController::*step)(const QuizRuntime&)) {
  return taking(state, [step](AppState& s) { (s.quizController.get()->*step)(s.quizRuntime()); });
}
std::function<bool()> quizAction(AppState& state, void (*action)(const QuizRuntime&)) {
  return taking(state, [action](AppState& s) { action(s.quizRuntime()); });
}
// Space moves the live quiz on only while its overlay shows; otherwise the key goes on. While the
// overlay owns the keyboard Space is its tap-or-hold key, so the binding gives way to it.
std::function<bool()> liveQuizPrimary(AppState& state) {
  return deciding(state, [](AppState& s) {
    if (!s.quiz->liveOverlayVisible() || s.liveQuizOverlayOwnsKeyboard()) return false;
    s.quizController->advanceLiveOverlayIfAnswered(s.quizRuntime());
    return true;
  });
}
}  // namespace

void AppState::registerDefaultKeyScopes() {
  registerGlobalKeyScopes();
  registerLiveModeGuardScope();
  registerModalKeyScopes();
  registerCommandBarKeyScopes();
  registerPanelKeyScopes();
  registerReadingKeyScope();
}

void AppState::registerGlobalKeyScopes() {
  using namespace ModifierFlags;
  const UIStore* ui = this->ui.get();
  // The region commands take Ctrl+Shift chords that no menu and no text field uses, so that Copy,
  // Select All, Save and Refresh mean the same with a region selected as without one. They give
  // way to editing in any text field all the same. Speaking a region is the menu's Ctrl+Shift+S,
  // which speaks the selected region when there is one.
  const auto region = [this](void (AppState::*action)()) {
    return deciding(*this, [action](AppState& s) {
      if (s.ui->isCommandBarFocused() || s.keymap->isTextInputFocused()) return false;
      (s.*action)();
      return true;
    });
  };
  keymap->registerScope(QStringLiteral("regionCommands"), 500, true, false,
                        [ui] { return ui->visualRegionSelection().has_value(); },
                        {
                            binding("copy_image", character("c"), command | shift, "Copy region as image",
                                    region(&AppState::copySelectedRegionImage)),
                            binding("ask", character("a"), command | shift, "Attach region to command bar",
                                    region(&AppState::attachSelectedRegionToCommandBar)),
                            binding("read", character("e"), command | shift, "Speed-read region",
                                    region(&AppState::readSelectedRegionWithSpeedReader)),
                        });

  const auto omnibar = [this](const QString& text) {
    return taking(*this, [text](AppState& s) { s.openOmnibar(text); });
  };
  const auto studyPanel = [this](SidePanelTab tab) {
    return taking(*this, [tab](AppState& s) { s.toggleStudyPanelTab(tab); });
  };
  const auto documentSidebar = [this](LeftSidebarTab tab) {
    return taking(*this, [tab](AppState& s) { s.toggleDocumentSidebarTab(tab); });
  };
  QList<KeyBinding> bindings{
      binding("omnibar", character("k"), command, "Open Tarnwick", omnibar(QString())),
      binding("tarnwick", character("p"), command, "Ask Tarnwick", omnibar(QString())),
      binding("quick_open", character("p"), command | shift, "Open document", omnibar(QStringLiteral(":open "))),
      binding("ocr_region", character("o"), command | shift, "OCR region and copy text",
              taking(*this, [](AppState& s) { s.copyOCRTextForSelectedRegion(); })),
      binding("voice_sync_sr", character("s"), command | option | shift, "Voice-synced speed reader",
              taking(*this, [](AppState& s) { s.toggleVoiceSyncedSpeedReader(); })),
      binding("continuous_voice", code(KeyCodes::c), command | option, "Toggle continuous narration",
              // The speed reader's own Ctrl+Alt+C (continuous reading) while it shows.
              deciding(*this,
                       [](AppState& s) {
                         if (s.ui->activeModal() == ActiveModal::speedReader) return false;
                         s.narrationHooks().toggleContinuousNarration();
                         return true;
                       })),
      binding("karaoke_view", character("k"), command | option, "Karaoke reading view",
              taking(*this, [](AppState& s) { s.setReadingDisplayMode(ReadingDisplayMode::karaoke); })),
      binding("karaoke_follow", character("f"), command | option, "Toggle karaoke word follow",
              taking(*this, [](AppState& s) { s.toggleKaraokeFollow(); })),
      binding("rename_tab", character("r"), command | option, "Rename current tab",
              taking(*this, [](AppState& s) { s.requestActiveTabRename(); })),
      binding("new_tab", character("n"), command, "New tab (recent library)",
              taking(*this, [](AppState& s) { s.newTab(); })),
      binding("new_tab_t", character("t"), command, nullptr, omnibar(QString())),
      binding("add_thread", character("t"), command | shift, "Add thread from selection",
              taking(*this, [](AppState& s) { s.addThreadFromSelection(); })),
      binding("panel_next", character("]"), command, "Next panel tab",
              taking(*this, [](AppState& s) { s.uiController->cyclePanelTab(false, *s.ui); })),
      binding("panel_prev", character("["), command, "Previous panel tab",
              taking(*this, [](AppState& s) { s.uiController->cyclePanelTab(true, *s.ui); })),
      binding("close_tab", character("w"), command, "Close tab",
              taking(*this, [](AppState& s) { s.closeActiveTabFromKeys(); })),
      binding("region_select", character("r"), command | shift, "Select a region",
              taking(*this, [](AppState& s) { s.startVisualRegionSelection(); })),
      // Ctrl+Shift+M is the menu's Document Map.
      binding("agent_voice", character("m"), command | option, "Toggle agent voice input",
              taking(*this, [](AppState& s) { s.toggleAgentVoiceInput(); })),
      binding("activity_quiz", character("4"), command | option, "Quiz panel", studyPanel(SidePanelTab::quiz)),
      binding("activity_audio", character("5"), command | option, "Audio panel", studyPanel(SidePanelTab::audio)),
      binding("activity_threads", character("6"), command | option, "Threads panel", studyPanel(SidePanelTab::threads)),
      binding("activity_progress", character("7"), command | option, "Progress panel",
              studyPanel(SidePanelTab::progress)),
      binding("activity_text_box", character("9"), command | option, "Text box",
              taking(*this,
                     [](AppState& s) {
                       if (s.ui->visualRegionSelectionMode() && s.ui->regionToolIntent() == RegionToolIntent::textBox) {
                         s.clearSelectedRegion();
                       } else {
                         s.startTextBoxPlacement();
                       }
                     })),
      binding("find_widget", character("f"), command, "Find in document",
              taking(*this, [](AppState& s) { s.openFind(SearchPresentation::overlay); })),
      binding("find_panel", character("f"), command | shift, "Search panel",
              taking(*this, [](AppState& s) { s.openFind(SearchPresentation::sidebar); })),
      binding("activity_files", character("1"), command | option, "Files", documentSidebar(LeftSidebarTab::files)),
      binding("activity_search", character("2"), command | option, "Search", documentSidebar(LeftSidebarTab::search)),
      binding("activity_outline", character("3"), command | option, "Outline",
              documentSidebar(LeftSidebarTab::outline)),
      binding("history_back", code(KeyCodes::leftArrow), option, "Back",
              taking(*this, [](AppState& s) { s.navigateBack(); })),
      binding("history_forward", code(KeyCodes::rightArrow), option, "Forward",
              taking(*this, [](AppState& s) { s.navigateForward(); })),
  };
  // Shift shapes the bracket keys on some layouts and not on others: both forms are bound.
  const struct {
    const char* prefix;
    const char* characters;
    bool forward;
    const char* legend;
  } documentTabs[] = {{"tab_next", "]}", true, "Next document tab"},
                      {"tab_prev", "[{", false, "Previous document tab"}};
  for (const auto& row : documentTabs) {
    for (const QChar c : QString::fromLatin1(row.characters)) {
      const bool forward = row.forward;
      bindings << binding(QString::fromLatin1(row.prefix) + u'_' + c, KeyToken::character(QString(c)), command | shift,
                          row.legend, taking(*this, [forward](AppState& s) {
                            if (forward) {
                              s.documentController->selectNextTab(s.documentRuntime());
                            } else {
                              s.documentController->selectPreviousTab(s.documentRuntime());
                            }
                          }));
    }
  }
  // Ctrl+Tab and Ctrl+Shift+Tab switch tabs as every browser and editor here does.
  bindings << binding("tab_next_tab", code(KeyCodes::tab), command, nullptr,
                      taking(*this, [](AppState& s) { s.documentController->selectNextTab(s.documentRuntime()); }))
           << binding("tab_prev_tab", code(KeyCodes::tab), command | shift, nullptr,
                      taking(*this, [](AppState& s) { s.documentController->selectPreviousTab(s.documentRuntime()); }));
  for (int number = 1; number <= 9; ++number) {
    bindings << binding(QStringLiteral("tab_") + QString::number(number), KeyToken::character(QString::number(number)),
                        command, nullptr, taking(*this, [number](AppState& s) {
                          s.documentController->switchToTabByDigit(number, s.documentRuntime());
                        }));
  }
  keymap->registerScope(
      QStringLiteral("globalCommands"), 500, true, false, [] { return true; }, std::move(bindings));
}

void AppState::registerLiveModeGuardScope() {
  using namespace ModifierFlags;
  keymap->registerScope(QStringLiteral("liveModeGuard"), 450, false, false,
                        weakCallback<bool()>(
                            *this, [](AppState& s) { return s.isLiveModeRecording(); }, false),
                        {
          // Taken, so the reading scope's "v" never starts narration over the recording.
                            binding("narration_blocked", character("v"), none, nullptr,
                                    taking(*this,
                                           [](AppState& s) {
                                             report(s, QStringLiteral("Narration is off while Live Mode is recording"));
                                           })),
                        });
}

void AppState::registerModalKeyScopes() {
  using namespace ModifierFlags;
  const UIStore* ui = this->ui.get();

  keymap->registerScope(QStringLiteral("autoScroll"), 400, false, true,
                        [ui] { return ui->activeModal() == ActiveModal::autoScroll; },
                        {
                            binding("close", character("a"), none, "Close auto-scroll",
                                    taking(*this, [](AppState& s) { s.closeAutoScroll(); })),
                            binding("slower", code(KeyCodes::j), none, "Slower",
                                    taking(*this, [](AppState& s) { s.adjustAutoScrollSpeed(-1); })),
                            binding("faster", code(KeyCodes::k), none, "Faster",
                                    taking(*this, [](AppState& s) { s.adjustAutoScrollSpeed(1); })),
                            binding("toggle_space", code(KeyCodes::space), none, "Play / pause",
                                    taking(*this, [](AppState& s) { s.toggleAutoScrollPlayback(); })),
                            binding("toggle_return", code(KeyCodes::returnKey), none, nullptr,
                                    taking(*this, [](AppState& s) { s.toggleAutoScrollPlayback(); })),
                        });

  QList<KeyBinding> quizModal{
      binding("live_primary", code(KeyCodes::space), none, "Live: primary action", liveQuizPrimary(*this)),
      binding("advance", code(KeyCodes::returnKey), none, "Next question",
              quizStep(*this, &QuizController::nextQuestion)),
      binding("advance_enter", code(KeyCodes::keypadEnter), none, nullptr,
              quizStep(*this, &QuizController::nextQuestion)),
      binding("previous", character("b"), none, "Previous question",
              quizStep(*this, &QuizController::previousQuestion)),
      binding("retry", character("y"), none, "Retry question", quizStep(*this, &QuizController::resetQuiz)),
      binding("hint", character("h"), none, "Show hint", quizAction(*this, &QuizController::showHint)),
      binding("source", character("r"), none, "Toggle question source",
              quizAction(*this, &QuizController::toggleSource)),
      binding("copy", character("c"), none, "Copy question", quizAction(*this, &QuizController::copyCurrentQuestion)),
      binding("jump_source", character("g"), none, "Jump to source",
              taking(*this,
                     [](AppState& s) {
                       s.ui->setRestoreQuizPanelAfterModal(false);
                       s.ui->setActiveModal(std::nullopt);
                       s.ui->setShowAgentPanel(false);
                       QuizController::jumpToSource(s.quizRuntime());
                       s.refreshViewportStatus();
                     })),
      binding("exit", character("x"), none, "Exit quiz",
              taking(*this,
                     [](AppState& s) {
                       s.ui->setRestoreQuizPanelAfterModal(false);
                       s.ui->setActiveModal(std::nullopt);
                       s.quizController->exitQuiz(s.quizRuntime());
                       report(s, QStringLiteral("Exited quiz"));
                     })),
      binding("history", character("p"), none, "Quiz history",
              taking(*this,
                     [](AppState& s) {
                       s.quiz->setHistoryRows(s.database().recentQuizSessions(12));
                       s.ui->setSidePanelTab(SidePanelTab::quiz);
                     })),
  };
  quizModal << quizAnswerBindings();
  keymap->registerScope(
      QStringLiteral("quizModal"), 300, false, true,
      [ui] {
        return ui->activeModal() == ActiveModal::quiz && ui->quizStudyMode() == QuizStudyMode::questions &&
               !ui->isCommandBarFocused();
      },
      std::move(quizModal));

  keymap->registerScope(
      QStringLiteral("flashcardsModal"), 300, false, true,
      [ui] { return ui->activeModal() == ActiveModal::quiz && ui->quizStudyMode() == QuizStudyMode::flashcards; },
      {
          binding("all_docs", character("a"), none, "Show all documents",
                  deciding(*this,
                           [](AppState& s) {
                    // A review keeps the cards it was started with.
                             if (s.flashcardStore->isReviewing()) return false;
                             s.flashcardStore->setFocusedDocId(std::nullopt);
                             return true;
                           })),
      });

  // Settings take no reading keys; the window-wide commands above still act. This scope replaces
  // the one the settings window keeps for itself until the key map is installed.
  if (dropSettingsKeyScope_) std::exchange(dropSettingsKeyScope_, nullptr)();
  keymap->registerScope(QStringLiteral("settingsModal"), 300, false, true,
                        [ui] { return ui->activeModal() == ActiveModal::settings; }, {});

  keymap->registerScope(QStringLiteral("hotkeysModal"), 300, false, false,
                        [ui] { return ui->activeModal() == ActiveModal::hotkeys; },
                        {
                            binding("close", character("?"), shift, "Close help",
                                    taking(*this,
                                           [](AppState& s) {
                                             s.ui->setActiveModal(std::nullopt);
                                             report(s, QStringLiteral("Closed hotkeys"));
                                           })),
                        });
}

void AppState::registerCommandBarKeyScopes() {
  using namespace ModifierFlags;
  const UIStore* ui = this->ui.get();
  const PassageThreadStore* threads = passageThreads.get();
  const auto blur = [](AppState& s) {
    s.ui->setOmnibarVisible(false);
    s.ui->setCommandBarBlurRequest(s.ui->commandBarBlurRequest() + 1);
  };
  keymap->registerScope(QStringLiteral("commandBarFocused"), 200, true, false,
                        [ui] { return ui->isCommandBarFocused(); },
                        {
                            binding("blur", code(KeyCodes::escape), none, "Blur command bar", taking(*this, blur)),
          // Backspace edits the text; only in an empty field does it close the omnibar.
                            binding("blur_backspace", code(KeyCodes::deleteKey), none, nullptr,
                                    deciding(*this,
                                             [blur](AppState& s) {
                                               if (!s.commandText().isEmpty()) return false;
                                               blur(s);
                                               return true;
                                             })),
                        });

  keymap->registerScope(QStringLiteral("threadComposer"), 200, true, false,
                        [threads] { return threads->activeThreadId().has_value(); },
                        {
                            binding("hide", code(KeyCodes::escape), none, "Close comment",
                                    deciding(*this,
                                             [](AppState& s) {
                                               const std::optional<QString> active = s.passageThreads->activeThreadId();
                                               if (!active) return false;
                                               s.passageThreadController->closeThread(*active, *s.passageThreads);
                                               s.clearKeyFocus();
                                               return true;
                                             })),
                            binding("deactivate", code(KeyCodes::deleteKey), none, nullptr,
                                    deciding(*this,
                                             [](AppState& s) {
                                               if (!s.passageThreads->activeComposerEmpty()) return false;
                                               s.passageThreads->setActiveThreadId(std::nullopt);
                                               s.clearKeyFocus();
                                               return true;
                                             })),
                        });
}

void AppState::registerPanelKeyScopes() {
  using namespace ModifierFlags;
  const UIStore* ui = this->ui.get();
  const PassageThreadStore* threads = passageThreads.get();
  const QuizStore* quiz = this->quiz.get();
  const VoiceStore* voice = voiceStore.get();

  // Each declines while no thread is selected.
  const auto selectedThread = [this](auto body) {
    return deciding(*this, [body](AppState& s) {
      const std::optional<QString> selected = s.passageThreads->selectedThreadId();
      if (!selected) return false;
      body(s, *selected);
      return true;
    });
  };
  keymap->registerScope(
      QStringLiteral("threadCardKeys"), 100, false, false,
      [threads] { return threads->selectedThreadId().has_value(); },
      {
          binding("hide", code(KeyCodes::deleteKey), none, "Close comment",
                  selectedThread([](AppState& s, const QString& id) {
                    s.passageThreadController->closeThread(id, *s.passageThreads);
                  })),
          binding("compose", character("@"), shift, "Reply (@tarnwick asks the AI)",
                  selectedThread(
                      [](AppState& s, const QString& id) { s.passageThreads->setPendingComposerActivation(id); })),
          binding("next", code(KeyCodes::tab), none, "Next comment", selectedThread([](AppState& s, const QString&) {
                    s.passageThreadController->openNextThread(*s.passageThreads);
                  })),
          binding("previous", code(KeyCodes::tab), shift, "Previous comment",
                  selectedThread([](AppState& s, const QString&) {
                    s.passageThreadController->openPreviousThread(*s.passageThreads);
                  })),
      });

  keymap->registerScope(
      QStringLiteral("threadActivate"), 100, false, false,
      [threads] { return !threads->selectedThreadId() && !threads->visibleAnchors().isEmpty(); },
      {
          binding("activate", code(KeyCodes::tab), none, "Open a comment on this page",
                  taking(*this, [](AppState& s) { s.passageThreadController->openVisibleThread(*s.passageThreads); })),
      });

  keymap->registerScope(QStringLiteral("liveQuizOverlay"), 100, false, false,
                        [ui, quiz] {
                          return quiz->liveOverlayVisible() && !quiz->questions().isEmpty() &&
                                 (ui->activeModal() == ActiveModal::quiz ||
                                  (ui->showAgentPanel() && ui->sidePanelTab() == SidePanelTab::quiz));
                        },
                        {
                            binding("primary", code(KeyCodes::space), none, "Live: primary action",
                                    deciding(*this,
                                             [](AppState& s) {
                                               if (s.liveQuizOverlayOwnsKeyboard()) return false;
                                               s.quizController->advanceLiveOverlayIfAnswered(s.quizRuntime());
                                               return true;
                                             })),
                        });

  const auto rateStep = [this](int step) { return taking(*this, [step](AppState& s) { s.adjustAudioRate(step); }); };
  keymap->registerScope(QStringLiteral("voicePanel"), 100, false, false, [voice] { return voice->visible(); },
                        {
                            binding("play", code(KeyCodes::space), none, "Play / pause audio",
                                    taking(*this, [](AppState& s) { s.narrationHooks().togglePlayback(); })),
                            binding("slower", character("-"), none, "Slower", rateStep(-1)),
                            binding("slower_shift", character("_"), shift, nullptr, rateStep(-1)),
                            binding("faster", character("="), none, "Faster", rateStep(1)),
                            binding("faster_shift", character("+"), shift, nullptr, rateStep(1)),
                            binding("generate", character("g"), none, "Generate / load audio",
                                    taking(*this, [](AppState& s) { s.generateCurrentPageVoice(); })),
                        });

  QList<KeyBinding> quizPanel{
      binding("live_primary", code(KeyCodes::space), none, nullptr, liveQuizPrimary(*this)),
      binding("advance", code(KeyCodes::returnKey), none, "Next question",
              quizStep(*this, &QuizController::nextQuestion)),
      binding("advance_enter", code(KeyCodes::keypadEnter), none, nullptr,
              quizStep(*this, &QuizController::nextQuestion)),
      binding("previous", character("b"), none, "Previous question",
              quizStep(*this, &QuizController::previousQuestion)),
      binding("retry", character("y"), none, "Retry question", quizStep(*this, &QuizController::resetQuiz)),
      binding("hint", character("h"), none, "Show hint", quizAction(*this, &QuizController::showHint)),
      binding("exit", character("x"), none, "Exit quiz",
              taking(*this,
                     [](AppState& s) {
                       s.quizController->exitQuiz(s.quizRuntime());
                       report(s, QStringLiteral("Exited quiz"));
                     })),
      binding("focus_doc", character("f"), none, "Focus document",
              taking(*this,
                     [](AppState& s) {
                       s.ui->setShowAgentPanel(false);
                       report(s, QStringLiteral("Focused document"));
                     })),
      binding("source", character("r"), none, "Toggle question source",
              quizAction(*this, &QuizController::toggleSource)),
      binding("copy", character("c"), none, "Copy question", quizAction(*this, &QuizController::copyCurrentQuestion)),
      binding("jump_source", character("g"), none, "Jump to source",
              taking(*this,
                     [](AppState& s) {
                       s.ui->setShowAgentPanel(false);
                       QuizController::jumpToSource(s.quizRuntime());
                       s.refreshViewportStatus();
                     })),
  };
  quizPanel << quizAnswerBindings();
  keymap->registerScope(
      QStringLiteral("quizPanel"), 100, false, false,
      // The panel's questions, not its flashcards, are on screen.
      [ui, quiz] {
        return ui->showAgentPanel() && ui->sidePanelTab() == SidePanelTab::quiz &&
               ui->quizStudyMode() == QuizStudyMode::questions && !quiz->questions().isEmpty();
      },
      std::move(quizPanel));
}

void AppState::registerReadingKeyScope() {
  using namespace ModifierFlags;
  using Viewport = DocumentViewportController;
  const auto omnibar = [this](const QString& text) {
    return taking(*this, [text](AppState& s) { s.openOmnibar(text); });
  };
  const auto panelScroll = [this](bool down) {
    return taking(*this, [down](AppState& s) { s.scrollPanelOrDocument(down); });
  };
  keymap->registerScope(
      QStringLiteral("reading"), 0, false, false, [] { return true; },
      {
          binding("focus_cmd", character(":"), shift, "Focus command bar",
                  taking(*this, [](AppState& s) { s.focusCommandBar(); })),
          binding("focus_find", character("/"), none, "Search document", omnibar(QStringLiteral("/"))),
          binding("focus_concepts", character("#"), shift, "Find concepts", omnibar(QStringLiteral("#"))),
          binding("focus_structure", character("@"), shift, "Browse document structure", omnibar(QStringLiteral("@"))),
          binding("focus_structure_physical", character("2"), shift, nullptr, omnibar(QStringLiteral("@"))),
          binding("focus_structure_keycode", code(KeyCodes::two), shift, nullptr, omnibar(QStringLiteral("@"))),
          binding("focus_commands", character(">"), shift, "Run a command", omnibar(QStringLiteral(">"))),
          binding("help", character("?"), shift, "Hotkey help",
                  taking(*this, [](AppState& s) { s.toggleHotkeysSheet(); })),
          binding("toggle_panel_p", character("p"), none, "Toggle right activity panel",
                  taking(*this, [](AppState& s) { s.toggleActivityBar(); })),
          binding("left_sidebar", character("o"), none, "Toggle outline sidebar",
                  taking(*this, [](AppState& s) { s.toggleOutlineSidebar(); })),
          binding("theme", character("t"), none, "Toggle theme",
                  taking(*this, [](AppState& s) { s.uiController->toggleDarkMode(*s.ui, *s.statusStore); })),
          binding("prev_page_h", character("h"), none, "Previous page", viewportStep(*this, &Viewport::previousPage)),
          binding("next_page_l", character("l"), none, "Next page", viewportStep(*this, &Viewport::nextPage)),
          binding("prev_page_arrow", code(KeyCodes::leftArrow), none, nullptr,
                  viewportStep(*this, &Viewport::previousPage)),
          binding("next_page_arrow", code(KeyCodes::rightArrow), none, nullptr,
                  viewportStep(*this, &Viewport::nextPage)),
          binding("prev_page_bracket", character("["), none, nullptr, viewportStep(*this, &Viewport::previousPage)),
          binding("next_page_bracket", character("]"), none, nullptr, viewportStep(*this, &Viewport::nextPage)),
          binding("scroll_down", character("j"), none, "Scroll down", glide(*this, -KeyActions::lineStep)),
          binding("scroll_up", character("k"), none, "Scroll up", glide(*this, KeyActions::lineStep)),
          binding("scroll_down_physical", code(KeyCodes::j), none, nullptr, glide(*this, -KeyActions::lineStep)),
          binding("scroll_up_physical", code(KeyCodes::k), none, nullptr, glide(*this, KeyActions::lineStep)),
          binding("scroll_down_arrow", code(KeyCodes::downArrow), none, nullptr, glide(*this, -KeyActions::lineStep)),
          binding("scroll_up_arrow", code(KeyCodes::upArrow), none, nullptr, glide(*this, KeyActions::lineStep)),
          binding("scroll_down_fast", character("d"), none, "Scroll down (large)",
                  glide(*this, -KeyActions::largeStep)),
          binding("scroll_up_fast", character("u"), none, "Scroll up (large)", glide(*this, KeyActions::largeStep)),
          binding("scroll_down_fast_physical", code(KeyCodes::d), none, nullptr, glide(*this, -KeyActions::largeStep)),
          binding("scroll_up_fast_physical", code(KeyCodes::u), none, nullptr, glide(*this, KeyActions::largeStep)),
          binding("panel_scroll_down", character("n"), none, "Scroll panel / document down", panelScroll(true)),
          binding("panel_scroll_up", character("m"), none, "Scroll panel / document up", panelScroll(false)),
          binding("panel_scroll_down_physical", code(KeyCodes::n), none, nullptr, panelScroll(true)),
          binding("panel_scroll_up_physical", code(KeyCodes::m), none, nullptr, panelScroll(false)),
          binding("page_down", code(KeyCodes::space), none, "Page down",
                  taking(*this,
                         [](AppState&) {
                           DocumentViewportController::shared().scrollByViewport(false, KeyActions::pageFraction);
                         })),
          binding("page_up", code(KeyCodes::space), shift, "Page up",
                  taking(*this,
                         [](AppState&) {
                           DocumentViewportController::shared().scrollByViewport(true, KeyActions::pageFraction);
                         })),
          binding("fit_width", character("w"), none, "Read (fit width)",
                  viewportStep(*this, &Viewport::zoomToFitWidth)),
          binding("fit_rail", character("e"), none, "Read + Notes (leave rail room)",
                  viewportStep(*this, &Viewport::zoomToReadingColumn)),
          binding("fit_page", character("r"), none, "Research (fit page)",
                  viewportStep(*this, &Viewport::zoomToFitPage)),
          binding("zoom_in", character("="), none, nullptr, viewportStep(*this, &Viewport::zoomIn)),
          binding("zoom_in_shift", character("+"), shift, "Zoom in", viewportStep(*this, &Viewport::zoomIn)),
          binding("zoom_out", character("-"), none, "Zoom out", viewportStep(*this, &Viewport::zoomOut)),
          binding("zoom_out_shift", character("_"), shift, nullptr, viewportStep(*this, &Viewport::zoomOut)),
          binding("zoom_reset", character("0"), none, "Reset zoom", viewportStep(*this, &Viewport::resetZoom)),
          binding("speed_reader", character("s"), none, "Speed reader",
                  taking(*this, [](AppState& s) { s.toggleSpeedReader(); })),
          binding("flashcards", character("c"), none, "Flashcards",
                  taking(*this, [](AppState& s) { s.openFlashcards(); })),
          binding("chips", character("q"), none, "Toggle question chips",
                  taking(*this, [](AppState& s) { s.toggleQuestionChips(); })),
          binding("voice", character("v"), none, "Voice panel for selection or page",
                  taking(*this, [](AppState& s) { s.playCurrentPageVoice(); })),
          binding("auto_scroll", character("a"), none, "Auto-scroll",
                  taking(*this, [](AppState& s) { s.toggleAutoScroll(); })),
          binding("close_tab", character("x"), none, "Close current tab",
                  taking(*this, [](AppState& s) { s.closeActiveTabFromKeys(); })),
          binding("jump_top", character("g"), none, "gg jumps to top",
                  taking(*this, [](AppState& s) { s.pressJumpToTopKey(); })),
      });
}

QList<KeyBinding> AppState::quizAnswerBindings() {
  using namespace ModifierFlags;
  QList<KeyBinding> bindings;
  for (int choice = 0; choice < 4; ++choice) {
    bindings << binding(QStringLiteral("answer_") + QString::number(choice + 1),
                        KeyToken::character(QString::number(choice + 1)), none, nullptr,
                        taking(*this, [choice](AppState& s) { s.quizController->answer(choice, s.quizRuntime()); }));
  }
  return bindings;
}

bool AppState::isLiveModeRecording() const { return liveModeController->isRecording(); }

void AppState::pressJumpToTopKey() {
  if (!KeyActions::completesDoubleG(lastGAt_, clock_.now())) return;
  // A web document scrolls to its top; a PDF shows its first page.
  DocumentViewportController::shared().scrollToTop();
  refreshViewportStatus();
}

void AppState::openFind(SearchPresentation presentation) {
  ui->openFind(presentation);
  statusStore->setCurrent(presentation == SearchPresentation::overlay ? QStringLiteral("Find")
                                                                      : QStringLiteral("Search"));
}

void AppState::toggleStudyPanelTab(SidePanelTab tab) {
  const bool opened = ui->toggleStudyPanelTab(tab);
  // The quiz tab shows the flashcard counts; they are made fresh as it opens.
  if (opened && tab == SidePanelTab::quiz) FlashcardController::refreshCounts(*flashcardStore, database());
}

void AppState::toggleDocumentSidebarTab(LeftSidebarTab tab) {
  if (ui->findVisible() && ui->leftSidebarTab() == tab) {
    uiController->hideSidebar(*ui, *statusStore);
  } else if (tab == LeftSidebarTab::search) {
    openFind(SearchPresentation::sidebar);
  } else {
    ui->showDocumentSidebarTab(tab);
  }
}

void AppState::toggleOutlineSidebar() {
  if (ui->findVisible() && ui->leftSidebarTab() == LeftSidebarTab::outline) {
    ui->setFindVisible(false);
    statusStore->setCurrent(QStringLiteral("Sidebar hidden"));
    return;
  }
  ui->showDocumentSidebarTab(LeftSidebarTab::outline);
  statusStore->setCurrent(QStringLiteral("Outline"));
}

void AppState::toggleActivityBar() {
  ui->setActivityBarVisible(!ui->activityBarVisible());
  statusStore->setCurrent(ui->activityBarVisible() ? QStringLiteral("Activity bar restored")
                                                   : QStringLiteral("Activity bar hidden"));
}

void AppState::toggleQuestionChips() {
  ui->setChipsCollapsed(!ui->chipsCollapsed());
  statusStore->setCurrent(ui->chipsCollapsed() ? QStringLiteral("Chips hidden") : QStringLiteral("Chips shown"));
}

void AppState::scrollPanelOrDocument(bool down) {
  if (ui->showAgentPanel()) {
    ui->setPanelScrollDirection(down ? 1 : -1);
    ui->setPanelScrollToken(ui->panelScrollToken() + 1);
    return;
  }
  DocumentViewportController::shared().queueKeyboardScroll(down ? -KeyActions::largeStep : KeyActions::largeStep);
}

void AppState::closeActiveTabFromKeys() {
  KeyActions::closeActiveTab(*documentController, documentRuntime(), *statusStore);
}

void AppState::addThreadFromSelection() {
  const QString document = documents->currentDocumentId();
  SelectionActionPopoverManager::shared().createThreadFromSelection(
      &database(), document.isEmpty() ? std::nullopt : std::optional(document));
}

void AppState::clearKeyFocus() {
  if (keyFocusClearer_) keyFocusClearer_();
}
