#include "app/views/RootViewSlots.h"

#include "app/AppState.h"
#include "app/UIController.h"
#include "app/XRayShellAdapter.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/StatusHistoryView.h"
#include "assistant/views/panel/AgentPanelView.h"
#include "commands/views/CommandBar.h"
#include "commands/views/HotkeysView.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/views/DocumentEditorView.h"
#include "flashcards/FlashcardStore.h"
#include "flashcards/views/FlashcardPanelView.h"
#include "live/LiveModeStore.h"
#include "live/views/LiveExpandedPanelOverlay.h"
#include "omnibar/views/OmnibarView.h"
#include "persistence/SettingsStore.h"
#include "progress/ProactiveTileStore.h"
#include "progress/views/ProactiveChipStrip.h"
#include "progress/views/ProgressHeatmapView.h"
#include "quiz/views/QuizView.h"
#include "settings_ui/views/SettingsView.h"
#include "shell/views/FloatingRegionHUD.h"
#include "shell/views/PanelScrollerStyle.h"
#include "shell/views/RegionActionStrip.h"
#include "shell/views/RegionCopyToastHUD.h"
#include "shell/views/RegionOCRProgressHUD.h"
#include "shell/views/RegionSelectionHint.h"
#include "shell/views/RootView.h"
#include "shell/views/SidebarPanelView.h"
#include "shell/views/ViewSlots.h"
#include "speed_reader/views/AutoScrollView.h"
#include "speed_reader/views/SpeedReaderView.h"
#include "threads/PassageThreadStore.h"
#include "threads/views/ExpandedPassageThreadView.h"
#include "threads/views/PassageThreadMarksOverlay.h"
#include "threads/views/PassageThreadRail.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/views/DocumentMapView.h"
#include "viewer/views/FindBar.h"
#include "viewer/views/InteractionOverlayView.h"
#include "viewer/views/OutlineView.h"
#include "workspaces/records/WorkspaceStore.h"
#include "workspaces/views/RecentLibraryModalView.h"
#include "workspaces/views/WorkspaceFilesView.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayPanelView.h"

#include <QPointer>

namespace {
FindBarEnvironment findBarEnvironment(AppState& state) {
  return {state.uiController.get(), state.ui.get(), state.statusStore.get(), nullptr};
}

// An action of the application state, held weakly.
std::function<void()> action(AppState& state, void (AppState::*member)()) {
  QPointer<AppState> weak(&state);
  return [weak, member] {
    if (weak) (weak.data()->*member)();
  };
}

void registerRegionViews(ViewSlots& viewSlots, AppState& state) {
  UIStore* ui = state.ui.get();
  StatusStore* status = state.statusStore.get();
  const SettingsStore* settings = state.settings.get();
  // The root view routes the overlay's finished drags to the application state itself.
  viewSlots.set(ViewSlot::regionOverlay, [ui](QWidget* parent) { return new InteractionOverlayView(*ui, parent); });
  viewSlots.set(ViewSlot::regionBanner, [](QWidget* parent) { return new RegionSelectionHint(parent); });
  RegionActionStrip::Actions strip;
  strip.attachSelectedRegionToCommandBar = action(state, &AppState::attachSelectedRegionToCommandBar);
  strip.copyOCRTextForSelectedRegion = action(state, &AppState::copyOCRTextForSelectedRegion);
  strip.copySelectedRegionImage = action(state, &AppState::copySelectedRegionImage);
  strip.floatSelectedRegion = action(state, &AppState::floatSelectedRegion);
  strip.speakOCRTextForSelectedRegion = action(state, &AppState::speakOCRTextForSelectedRegion);
  strip.readSelectedRegionWithSpeedReader = action(state, &AppState::readSelectedRegionWithSpeedReader);
  strip.clearSelectedRegion = action(state, &AppState::clearSelectedRegion);
  viewSlots.set(ViewSlot::regionActionStrip, [ui, status, settings, strip](QWidget* parent) {
    return new RegionActionStrip(*ui, *status, *settings, strip, parent);
  });
  const std::function<void()> close = action(state, &AppState::closeFloatingRegion);
  viewSlots.set(ViewSlot::floatingRegion,
                [ui, close](QWidget* parent) { return new FloatingRegionHUD(*ui, close, parent); });
  viewSlots.set(ViewSlot::regionOCRProgress, [](QWidget* parent) { return new RegionOCRProgressHUD(parent); });
  viewSlots.set(ViewSlot::regionCopyToast, [ui](QWidget* parent) {
    auto* toast = new RegionCopyToastHUD(ui->regionCopyToast().value_or(QString()), parent);
    // A newer message replaces the text while the toast is up.
    QObject::connect(ui, &UIStore::changed, toast, [ui, toast] {
      if (ui->regionCopyToast()) toast->setMessage(*ui->regionCopyToast());
    });
    return toast;
  });
}

// The X-Ray, docked over the document and as the modal's expanded form, each over the window's one
// set of X-Ray callbacks: in the modal they leave it first.
void registerXRayViews(ViewSlots& viewSlots, AppState& state) {
  const auto adapter = std::make_shared<XRayShellAdapter>(state);
  const QPointer<AppState> weak(&state);
  const auto makePanel = [adapter, weak](bool inModal, QWidget* parent) -> QWidget* {
    if (!weak) return nullptr;
    RootLayout::XRayCallbacks callbacks;
    callbacks.inModal = inModal;
    callbacks.ui = weak->ui.get();
    callbacks.xray = adapter.get();
    callbacks.artifacts = adapter.get();
    callbacks.goToPage = [](int pageIndex) { DocumentViewportController::shared().goToPage(pageIndex); };
    callbacks.refreshViewportStatus = [weak] {
      if (weak) weak->refreshViewportStatus();
    };
    // Each callback keeps the adapter its pointers lead to.
    std::function<void()> expand;
    if (!inModal) {
      expand = [callbacks, adapter] { callbacks.expand(); };
    }
    return new XRayPanelView(
        *weak->xray, [callbacks, adapter](int page) { callbacks.jumpToPage(page); },
        [callbacks, adapter](const StudyArtifact& artifact) { callbacks.quizArtifact(artifact); },
        [callbacks, adapter](const StudyArtifactSuggestion& suggestion) {
          callbacks.createSuggestedArtifact(suggestion);
        },
        inModal, [callbacks, adapter] { callbacks.close(); }, expand, parent);
  };
  viewSlots.set(ViewSlot::xrayPanel, [makePanel](QWidget* parent) { return makePanel(false, parent); });
  viewSlots.set(ActiveModal::xray, [makePanel](QWidget* parent) { return makePanel(true, parent); });
}
}  // namespace

QuizViewEnvironment quizViewEnvironment(AppState& state) {
  const QPointer<AppState> weak(&state);
  QuizViewEnvironment environment;
  environment.quiz = state.quiz.get();
  environment.ui = state.ui.get();
  environment.flashcards = state.flashcardStore.get();
  environment.controller = state.quizController.get();
  environment.runtime = [weak] { return weak ? weak->quizRuntime() : QuizRuntime{}; };
  environment.refreshViewportStatus = action(state, &AppState::refreshViewportStatus);
  environment.makeFlashcardPanel = [weak](QWidget* parent, bool inQuizWindow) -> QWidget* {
    if (!weak) return nullptr;
    return new FlashcardPanelView(
        *weak, *weak->flashcardStore, *weak->ui, parent,
        inQuizWindow ? FlashcardPanelView::Placement::modal : FlashcardPanelView::Placement::sidePanel);
  };
  environment.clock = &state.clock();
  return environment;
}

void registerRootViews(ViewSlots& viewSlots, AppState& state) {
  UIStore* ui = state.ui.get();
  StatusStore* status = state.statusStore.get();
  const ViewSlots* registry = &viewSlots;
  viewSlots.set(ActiveModal::documentMap,
                [ui, registry](QWidget* parent) { return new DocumentMapView(*ui, *registry, parent); });
  viewSlots.set(ActiveModal::statusHistory,
                [ui, status](QWidget* parent) { return new StatusHistoryView(*ui, *status, parent); });

  // The document sidebar and the floating find bar; their actions reach the state weakly.
  const QPointer<AppState> weak(&state);
  // The document map shows the reading progress of the open document under its title.
  viewSlots.set(ViewSlot::heatmap, [weak](QWidget* parent) -> QWidget* {
    return weak ? new ProgressHeatmapView(*weak, parent) : nullptr;
  });
  // And, on its Threads side, the document's passage threads.
  viewSlots.set(ViewSlot::threadsList, [weak](QWidget* parent) -> QWidget* {
    return weak ? new ProgressHeatmapView(*weak, ProgressHeatmapView::Mode::threads, parent) : nullptr;
  });
  viewSlots.set(ViewSlot::findOverlay, [weak](QWidget* parent) -> QWidget* {
    return weak ? new FindOverlayBar(findBarEnvironment(*weak), parent) : nullptr;
  });
  viewSlots.set(ViewSlot::sidebarContent, [weak, registry](QWidget* parent) -> QWidget* {
    if (!weak) return nullptr;
    SidebarPanelEnvironment environment;
    environment.ui = weak->ui.get();
    environment.status = weak->statusStore.get();
    environment.controller = weak->uiController.get();
    environment.documents = weak->documents.get();
    environment.viewSlots = registry;
    environment.makeFindBar = [weak](QWidget* parent) -> QWidget* {
      return weak ? new FindBar(findBarEnvironment(*weak), *weak->documents, parent) : nullptr;
    };
    environment.makeOutline = [weak](QWidget* parent) -> QWidget* {
      if (!weak) return nullptr;
      return new OutlineView(
          *weak->documents, *weak->ui,
          [weak](const Section& section) {
            if (weak) weak->goToSection(section);
          },
          parent);
    };
    environment.openSearchResult = [weak](const DocumentSearchResult& result) {
      if (weak) weak->openSearchResult(result);
    };
    return new SidebarPanelView(std::move(environment), parent);
  });

  // The files tab: the workspace tree, whose clicks open documents or a recording's review.
  viewSlots.set(ViewSlot::workspaceFiles, [weak](QWidget* parent) -> QWidget* {
    if (!weak) return nullptr;
    WorkspaceFilesActions actions;
    actions.presentOpenPanel = action(*weak, &AppState::presentOpenPanel);
    actions.openTarget = [weak](const QString& path) {
      if (weak) weak->openTarget(path);
    };
    actions.replayLiveSession = [weak](const QString& folder) {
      if (weak) weak->replayLiveSession(folder);
    };
    return new WorkspaceFilesView(*weak->workspaceStore, std::move(actions), parent);
  });

  // The Live card over the window: a recording's review while one is presented, else live mode.
  viewSlots.set(ViewSlot::liveOverlay, [weak](QWidget* parent) -> QWidget* {
    if (!weak) return nullptr;
    LiveModeStore& live = *weak->liveMode;
    return new LiveExpandedPanelOverlay(live, LivePanelActions::forState(*weak), live.reviewPresented(),
                                        Clock::shared(), parent);
  });

  // The quiz modal: the question with its controls, the report, or the flashcard review.
  viewSlots.set(ActiveModal::quiz, [weak](QWidget* parent) -> QWidget* {
    return weak ? new QuizView(quizViewEnvironment(*weak), parent) : nullptr;
  });

  // The study panel beside the document, on the tab the UI store names.
  viewSlots.set(ViewSlot::studyPanel, [weak](QWidget* parent) -> QWidget* {
    return weak ? new AgentPanelView(StudyPanelEnvironment::forState(*weak, quizViewEnvironment(*weak)), parent)
                : nullptr;
  });

  viewSlots.set(ActiveModal::settings,
                [weak](QWidget* parent) -> QWidget* { return weak ? new SettingsView(*weak, parent) : nullptr; });
  viewSlots.set(ActiveModal::hotkeys, [ui](QWidget* parent) {
    auto* sheet = new HotkeysView(*ui, parent);
    // The panels' thin scroller, which stays inside the sheet's rounded corners.
    applyMinimalPanelScrollerStyleRecursively(sheet);
    return sheet;
  });

  // The editor of the open editing session, with its header, for every kind.
  viewSlots.set(ViewSlot::editor, [weak](QWidget* parent) -> QWidget* {
    if (!weak) return nullptr;
    std::shared_ptr<DocumentEditingSession> session = weak->documents->editingSession();
    if (!session) return nullptr;
    DocumentEditorActions actions;
    actions.save = action(*weak, &AppState::saveEditingSession);
    actions.revert = action(*weak, &AppState::revertEditingSession);
    actions.done = action(*weak, &AppState::finishEditingSession);
    actions.copySheet = action(*weak, &AppState::copyEditingSheet);
    actions.copySelection = action(*weak, &AppState::copyEditingSelection);
    actions.copyMarkdown = action(*weak, &AppState::copyEditingMarkdown);
    actions.addRowBelow = action(*weak, &AppState::addEditingRowBelow);
    actions.deleteRow = action(*weak, &AppState::deleteEditingRow);
    actions.addColumn = action(*weak, &AppState::addEditingColumn);
    actions.followLink = [weak](const QString& href, const QUrl& base, bool newTab) {
      if (weak) weak->followDocumentLink(href, base, newTab);
    };
    return new DocumentEditorView(std::move(session), std::move(actions), parent);
  });

  // The strip along the bottom of the window.
  viewSlots.set(ViewSlot::commandBar,
                [weak](QWidget* parent) -> QWidget* { return weak ? new CommandBar(*weak, parent) : nullptr; });

  viewSlots.set(ActiveModal::autoScroll,
                [weak](QWidget* parent) -> QWidget* { return weak ? new AutoScrollView(*weak, parent) : nullptr; });
  viewSlots.set(ActiveModal::speedReader,
                [weak](QWidget* parent) -> QWidget* { return weak ? new SpeedReaderView(*weak, parent) : nullptr; });

  // The passage threads over the document: the marks beside their passages, the open threads'
  // cards in the margin, and a thread expanded as the modal.
  viewSlots.set(ViewSlot::threadMarks, [weak](QWidget* parent) -> QWidget* {
    if (!weak) return nullptr;
    return new PassageThreadMarksOverlay(*weak->passageThreads, *weak->passageThreadController,
                                         DocumentViewportController::shared(), parent);
  });
  viewSlots.set(ViewSlot::marginCards,
                [weak](QWidget* parent) -> QWidget* { return weak ? new PassageThreadRail(*weak, parent) : nullptr; });
  viewSlots.set(ActiveModal::passageThread, [weak](QWidget* parent) -> QWidget* {
    return weak ? new ExpandedPassageThreadView(*weak, parent) : nullptr;
  });

  // The question chips over the page, from the application's chip store.
  viewSlots.set(ViewSlot::chipStrip, [weak](QWidget* parent) -> QWidget* {
    return weak ? new ProactiveChipStrip(*weak, *weak->proactive, parent) : nullptr;
  });

  viewSlots.set(ViewSlot::omnibar, [weak](QWidget* parent) -> QWidget* {
    return weak ? new OmnibarView(*weak, weak->omnibarRuntime(), parent) : nullptr;
  });

  registerRegionViews(viewSlots, state);
  registerRecentLibraryModal(viewSlots, state);
  registerXRayViews(viewSlots, state);
}

void connectPassageThreads(RootViewEnvironment& environment, AppState& state) {
  const QPointer<PassageThreadStore> threads(state.passageThreads.get());
  environment.hasPassageThreads = [threads] { return threads && !threads->threads().isEmpty(); };
  environment.threadChanges = state.passageThreads.get();
}
