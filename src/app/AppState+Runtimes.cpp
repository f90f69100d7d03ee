#include "app/AppState.h"

#include "ai/AgentClient.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactRuntime.h"
#include "assistant/AgentController.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "assistant/LiveVoiceSessionController.h"
#include "assistant/LiveVoiceSessionRuntime.h"
#include "base/WeakCallback.h"
#include "commands/CommandRuntime.h"
#include "commands/HotkeyRuntime.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardRuntime.h"
#include "flashcards/FlashcardStore.h"
#include "live/LiveModeStore.h"
#include "live/records/LiveSessionStore.h"
#include "narration/VoiceController.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceRuntime.h"
#include "narration/VoiceStore.h"
#include "omnibar/OmnibarRuntime.h"
#include "persistence/Database.h"
#include "persistence/SettingsStore.h"
#include "platform/net/HttpClient.h"
#include "progress/ProgressRuntime.h"
#include "progress/ProgressStore.h"
#include "progress/ReadingActivityLog.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "shell/PDFNoteService.h"
#include "speed_reader/AutoScrollStore.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderRuntime.h"
#include "speed_reader/SpeedReaderStore.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"
#include "viewer/ViewerDocumentViewport.h"
#include "workspaces/WebArticleCaptureService.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/WorkspaceTabsContext.h"
#include "workspaces/records/WorkspaceStore.h"
#include "xray/XRayStore.h"

#include <QThread>

// Every builder reads the members it names now and gives each callback its own weak hold on the
// application state, so no bundle keeps the state alive and none is cached. Store pointers are
// QPointers; pointers to members that are not QObjects are anchored to membersAnchor(), so every
// pointer of a bundle kept too long reads as null.

namespace {
// The Gemini key in effect, read at the moment of the call so that a key entered meanwhile counts;
// the Google speech services use it too.
std::function<QString()> effectiveGeminiKeyReader(SettingsStore& settings) {
  return weakCallback<QString()>(
      settings, [](SettingsStore& store) { return store.effectiveGeminiKey(); }, QString());
}

// Records a status event with its detail.
std::function<void(const QString&, const std::optional<QString>&)> statusEventPoster(StatusStore& status) {
  return weakCallback<void(const QString&, const std::optional<QString>&)>(
      status, [](StatusStore& store, const QString& message, const std::optional<QString>& detail) {
        store.post(message, detail);
      });
}

// A callback that runs one action of the application state while it exists.
std::function<void()> stateAction(AppState& state, void (AppState::*member)()) {
  return weakCallback<void()>(state, [member](AppState& alive) { (alive.*member)(); });
}

// The same for an action that takes the command's text.
template <typename Argument>
std::function<void(const Argument&)> stateTextAction(AppState& state, void (AppState::*member)(const Argument&)) {
  return weakCallback<void(const Argument&)>(
      state, [member](AppState& alive, const Argument& argument) { (alive.*member)(argument); });
}

// A DocumentRuntime's stores, with callbacks that do nothing.
DocumentRuntime documentStores(const AppState& state) {
  DocumentRuntime runtime;
  runtime.documents = state.documents.get();
  runtime.quiz = state.quiz.get();
  runtime.ui = state.ui.get();
  runtime.status = state.statusStore.get();
  runtime.settings = state.settings.get();
  runtime.database = {&state.database(), state.membersAnchor()};
  runtime.viewport = {state.documentViewport.get(), state.membersAnchor()};
  runtime.filePanels = {state.filePanels(), state.membersAnchor()};
  runtime.editingQuestions = {state.editingQuestions(), state.membersAnchor()};
  runtime.articleCapture = {state.webArticleCapture.get(), state.membersAnchor()};
  runtime.captureBrowser = {state.captureBrowser(), state.membersAnchor()};
  runtime.study = {state.studyStores(), state.membersAnchor()};
  runtime.workspace = {state.workspaceCoordinator.get(), state.membersAnchor()};
  runtime.workspaceStore = state.workspaceStore.get();
  return runtime;
}
}  // namespace

CommandRuntime AppState::commandRuntime() {
  CommandRuntime runtime;
  runtime.ui = ui.get();
  runtime.status = statusStore.get();
  runtime.uiController.toggleDarkMode = weakCallback<void()>(
      *this, [](AppState& state) { state.uiController->toggleDarkMode(*state.ui, *state.statusStore); });
  runtime.uiController.showAgentPanelTab = weakCallback<void(SidePanelTab)>(
      *this, [](AppState& state, SidePanelTab tab) { state.uiController->showAgentPanelTab(tab, *state.ui); });
  runtime.speedReaderController = {speedReaderController.get(), membersAnchor()};
  runtime.quizController = {quizController.get(), membersAnchor()};
  runtime.voiceController = voiceController.get();
  runtime.flashcardController = {flashcardController.get(), membersAnchor()};
  // Providers build their bundle when asked, so what a command opens meanwhile is seen.
  runtime.flashcardRuntime = weakCallback<FlashcardRuntime()>(
      *this, [](AppState& state) { return state.flashcardRuntime(); }, FlashcardRuntime{});
  runtime.refreshViewportStatus = stateAction(*this, &AppState::refreshViewportStatus);
  runtime.jumpBackToPreviousLocation = stateAction(*this, &AppState::jumpBackToPreviousLocation);
  runtime.recordJump = stateAction(*this, &AppState::recordJump);
  runtime.openWithDialog = stateAction(*this, &AppState::presentOpenPanel);
  runtime.openTarget = stateTextAction<QString>(*this, &AppState::openTarget);
  runtime.createMarkdownDocumentFromClipboard = stateAction(*this, &AppState::createMarkdownDocumentFromClipboard);
  runtime.saveAsWorkspace = stateAction(*this, &AppState::saveAsWorkspace);
  runtime.refreshCurrentDocument = stateAction(*this, &AppState::refreshCurrentDocument);
  // The new-tab page is the recent library, as New Tab opens it.
  runtime.openRecentLibraryModal = stateAction(*this, &AppState::openNewTabPage);
  runtime.openRecentDocument =
      weakCallback<void(qint64)>(*this, [](AppState& state, qint64 index) { state.openRecentDocument(index); });
  runtime.speedReaderRuntime = weakCallback<SpeedReaderRuntime()>(
      *this, [](AppState& state) { return state.speedReaderRuntime(); }, SpeedReaderRuntime{});
  runtime.quizRuntime = weakCallback<QuizRuntime()>(
      *this, [](AppState& state) { return state.quizRuntime(); }, QuizRuntime{});
  runtime.voiceRuntime = weakCallback<VoiceRuntime()>(
      *this, [](AppState& state) { return state.voiceRuntime(); }, VoiceRuntime{});
  runtime.exportMarkdownArtifact = stateTextAction<QString>(*this, &AppState::exportMarkdownArtifact);
  runtime.exportPDFSliceArtifact = stateTextAction<QString>(*this, &AppState::exportPDFSliceArtifact);
  runtime.createStudyArtifact = stateTextAction<QString>(*this, &AppState::createStudyArtifact);
  runtime.openStudyArtifacts = stateAction(*this, &AppState::openStudyArtifacts);
  runtime.clearAudio = weakCallback<void(const QString&)>(*this, [](AppState& state, const QString& arguments) {
    state.voiceController->clearAudio(arguments, state.voiceRuntime());
  });
  runtime.listAudio =
      weakCallback<void()>(*this, [](AppState& state) { state.voiceController->openAudioPanel(state.voiceRuntime()); });
  runtime.loadSettingsFromDotEnv = weakCallback<void()>(*this, [](AppState& state) { state.settings->load(); });
  runtime.openFind = stateTextAction<std::optional<QString>>(*this, &AppState::openFind);
  runtime.openAutoScroll = weakCallback<void(std::optional<double>)>(
      *this, [](AppState& state, std::optional<double> pagesPerMinute) { state.openAutoScroll(pagesPerMinute); });
  runtime.closeAutoScroll = stateAction(*this, &AppState::closeAutoScroll);
  runtime.clearAllStateFromCommand = stateAction(*this, &AppState::clearAllStateFromCommand);
  runtime.clearAgentPanel = weakCallback<void()>(*this, [](AppState& state) {
    AgentController::clearPanel(*state.agent, state.statusStore.get(), state.agentRuntime().viewport);
  });
  runtime.addComment = stateTextAction<QString>(*this, &AppState::addComment);
  runtime.addThreadCommentWithAIAnchor = stateTextAction<QString>(*this, &AppState::addThreadCommentWithAIAnchor);
  runtime.injectProofDemo = stateAction(*this, &AppState::injectProofDemo);
  runtime.searchComments = stateTextAction<QString>(*this, &AppState::searchComments);
  runtime.hasActiveTextSelection = [] { return AppState::hasActiveTextSelection(); };
  runtime.exportComments = stateAction(*this, &AppState::exportComments);
  runtime.revealCurrentDocumentInFinder = stateAction(*this, &AppState::revealCurrentDocumentInFinder);
  runtime.copyCurrentDocumentPath = stateAction(*this, &AppState::copyCurrentDocumentPath);
  runtime.startVisualRegionSelection = stateAction(*this, &AppState::startVisualRegionSelection);
  runtime.copySelectedRegionImage = stateAction(*this, &AppState::copySelectedRegionImage);
  runtime.copyOCRTextForSelectedRegion = stateAction(*this, &AppState::copyOCRTextForSelectedRegion);
  runtime.speakOCRTextForSelectedRegion = stateAction(*this, &AppState::speakOCRTextForSelectedRegion);
  runtime.runOCRCommand = stateTextAction<QString>(*this, &AppState::runOCRCommand);
  runtime.addTextNote = stateTextAction<QString>(*this, &AppState::addTextNote);
  runtime.liveModeCommand = stateTextAction<QString>(*this, &AppState::liveModeCommand);
  runtime.runXRay = stateTextAction<std::optional<QString>>(*this, &AppState::runXRay);
  runtime.beginEditing = stateAction(*this, &AppState::beginEditing);
  // Whatever is open: an editing session's edits, else a filled PDF form, else it says there is
  // nothing to save.
  runtime.saveEdits = stateAction(*this, &AppState::saveEdits);
  runtime.showEditPreview = stateAction(*this, &AppState::showEditPreview);
  runtime.csvAction = stateTextAction<QString>(*this, &AppState::csvAction);
  runtime.codeAction = stateTextAction<QString>(*this, &AppState::codeAction);
  return runtime;
}

DocumentRuntime AppState::documentRuntime() {
  DocumentRuntime runtime = documentStores(*this);
  runtime.saveWorkspaceTabs = weakCallback<void()>(*this, [](AppState& state) { state.saveWorkspaceTabs(false); });
  runtime.markWorkspaceSourceRestored =
      weakCallback<void(const QString&)>(*this, [](AppState& state, const QString& source) {
        state.workspaceCoordinator->markWorkspaceSourceRestored(source, state.workspaceTabsContext());
      });
  runtime.openTarget = weakCallback<void(const QString&)>(
      *this, [](AppState& state, const QString& target) { state.openTarget(target); });
  runtime.refreshViewportStatus = weakCallback<void()>(*this, [](AppState& state) { state.refreshViewportStatus(); });
  runtime.snapshotCurrentPageTime =
      weakCallback<void()>(*this, [](AppState& state) { state.snapshotCurrentPageTime(); });
  runtime.persistProgressNow = weakCallback<void()>(*this, [](AppState& state) { state.persistProgressNow(); });
  runtime.resetProgressTrackingForCurrentDocument =
      weakCallback<void()>(*this, [](AppState& state) { state.resetProgressTrackingForCurrentDocument(); });
  runtime.hydrateHeatmapFromStoreIfNeeded = weakCallback<void(const QString&)>(
      *this, [](AppState& state, const QString& documentId) { state.hydrateHeatmapFromStoreIfNeeded(documentId); });
  // Through the note service, which ends an edit in progress in the PDF view before writing.
  runtime.savePdfInPlace = [](const PdfDocument& document) { return PDFNoteService::saveDocumentInPlace(&document); };
  runtime.savePdfCopy = [](const PdfDocument& document, const QString& path) {
    return PDFNoteService::saveDocument(&document, path);
  };
  return runtime;
}

ProgressRuntime AppState::progressRuntime() {
  ProgressRuntime runtime;
  runtime.progress = progress.get();
  runtime.status = statusStore.get();
  runtime.database = {&database(), membersAnchor()};
  runtime.driver = documents->driver();
  runtime.autoFlashcardsEnabled = settings->autoFlashcardsEnabled();
  runtime.activityLogPath = readingActivityLogURL();
  runtime.currentPage = [] { return DocumentViewportController::shared().currentPageNumber(); };
  runtime.currentDocumentId = weakCallback<QString()>(
      *this, [](AppState& state) { return state.documents->currentDocumentId(); }, QString());
  runtime.runAutomaticFlashcardExtraction = weakCallback<void(int)>(
      *this, [](AppState& state, int pageIndex) { state.runAutomaticFlashcardExtraction(pageIndex); });
  return runtime;
}

FlashcardRuntime AppState::flashcardRuntime() {
  FlashcardRuntime runtime;
  runtime.flashcards = flashcardStore.get();
  runtime.ui = ui.get();
  runtime.status = statusStore.get();
  runtime.database = {&database(), membersAnchor()};
  runtime.http = httpClient.get();
  runtime.resolvedAPIKey = weakCallback<QString()>(
      *this, [](AppState& state) { return state.settings->effectiveGeminiKey(); }, QString());
  runtime.geminiModel = weakCallback<QString()>(
      *this, [](AppState& state) { return state.settings->geminiModel(); }, QString());
  runtime.currentDocumentId = weakCallback<QString()>(
      *this, [](AppState& state) { return state.documents->currentDocumentId(); }, QString());
  runtime.currentDocumentTitle = weakCallback<QString()>(
      *this,
      [](AppState& state) {
        const DocumentDriverPtr& driver = state.documents->driver();
        return driver ? driver->title() : QString();
      },
      QString());
  runtime.currentDocumentSource = weakCallback<QString()>(
      *this, [](AppState& state) { return state.documents->currentDocumentSource(); }, QString());
  runtime.documentDriver = weakCallback<DocumentDriverPtr()>(
      *this, [](AppState& state) { return state.documents->driver(); }, DocumentDriverPtr());
  return runtime;
}

SpeedReaderRuntime AppState::speedReaderRuntime() {
  SpeedReaderRuntime runtime;
  runtime.documents = documents.get();
  runtime.speedReader = speedReader.get();
  runtime.progress = progress.get();
  runtime.ui = ui.get();
  runtime.status = statusStore.get();
  return runtime;
}

QuizRuntime AppState::quizRuntime() {
  QuizRuntime runtime;
  runtime.documents = documents.get();
  runtime.quiz = quiz.get();
  runtime.ui = ui.get();
  runtime.progress = progress.get();
  runtime.status = statusStore.get();
  runtime.settings = settings.get();
  runtime.agentClient = {agentClient.get(), membersAnchor()};
  runtime.liveMode = liveMode.get();
  runtime.workspace = workspaceStore.get();
  runtime.liveVoiceSession = liveVoiceSessionController.get();
  runtime.liveVoiceSessionRuntime = weakCallback<LiveVoiceSessionRuntime()>(
      *this, [](AppState& state) { return state.liveVoiceSessionRuntime(); }, LiveVoiceSessionRuntime{});
  runtime.resolvedGoogleAPIKey = effectiveGeminiKeyReader(*settings);
  // The limit applies to all documents' sessions before the open document's are picked out, so
  // fewer come back when other documents have newer ones.
  runtime.quizHistoryForCurrentDocument = weakCallback<QList<PersistedQuizSession>(int)>(
      *this,
      [](AppState& state, int limit) {
        Q_ASSERT_X(QThread::currentThread() == state.thread(), "QuizRuntime", "quiz history read off the main thread");
        const QString documentId = state.documents->currentDocumentId();
        QList<PersistedQuizSession> sessions;
        for (const PersistedQuizSession& session : state.database().recentQuizSessions(limit)) {
          if (session.docId == documentId) sessions << session;
        }
        return sessions;
      },
      QList<PersistedQuizSession>());
  runtime.pushAgentStatus = statusEventPoster(*statusStore);
  runtime.prepareAudioOutput = weakCallback<void()>(*this, [](AppState& state) { state.prepareAudioOutput(); });
  runtime.canStartAudioInput = weakCallback<bool()>(
      *this, [](AppState& state) { return state.canStartAudioInput(); }, false);
  runtime.database = {&database(), membersAnchor()};
  // The one viewport controller of the process outlives every bundle; the page jump goes through
  // the state so that the page labels follow.
  runtime.viewport.currentPageNumber = [] { return DocumentViewportController::shared().currentPageNumber(); };
  runtime.viewport.goToPage = weakCallback<void(int)>(*this, [](AppState& state, int page) { state.goToPage(page); });
  runtime.viewport.scrollToCodeLine = [](int line) { DocumentViewportController::shared().scrollToCodeLine(line); };
  return runtime;
}

AgentRuntime AppState::agentRuntime() {
  AgentRuntime runtime;
  runtime.documents = documents.get();
  runtime.ui = ui.get();
  runtime.agent = agent.get();
  runtime.voiceStore = voiceStore.get();
  runtime.settings = settings.get();
  runtime.voice = voice.get();
  runtime.progress = progress.get();
  runtime.status = statusStore.get();
  runtime.agentClient = {agentClient.get(), membersAnchor()};
  runtime.quizController = agentQuizCommands();
  runtime.resolvedGoogleAPIKey = effectiveGeminiKeyReader(*settings);
  runtime.resolvedElevenLabsAPIKey = weakCallback<QString()>(
      *settings, [](SettingsStore& settings) { return settings.effectiveElevenLabsKey(); }, QString());
  runtime.resumeAgentVoiceInput = weakCallback<void()>(*this, [](AppState& state) { state.resumeAgentVoiceInput(); });
  runtime.refreshViewportStatus = weakCallback<void()>(*this, [](AppState& state) { state.refreshViewportStatus(); });
  runtime.captureVisualReturnLocation =
      weakCallback<void()>(*this, [](AppState& state) { state.captureVisualReturnLocation(); });
  runtime.prepareAudioOutput = weakCallback<void()>(*this, [](AppState& state) { state.prepareAudioOutput(); });
  runtime.startWalkthrough = weakCallback<void(const QList<AgentWalkthroughStep>&)>(
      *this, [](AppState& state, const QList<AgentWalkthroughStep>& steps) { state.startWalkthrough(steps, 0); });
  runtime.prepareReadingCheckpointForAgentCall =
      weakCallback<void()>(*this, [](AppState& state) { state.prepareReadingCheckpointForAgentCall(); });
  runtime.getReadingProgress = weakCallback<QString()>(
      *this, [](AppState& state) { return state.agentReadingProgressJSON(); }, appStateUnavailableJson());
  runtime.getPagesSinceLastAgentCall = weakCallback<QString()>(
      *this, [](AppState& state) { return state.agentPagesSinceLastCallJSON(); }, appStateUnavailableJson());
  // The one viewport controller of the process outlives every bundle.
  runtime.viewport.currentPageNumber = [] { return DocumentViewportController::shared().currentPageNumber(); };
  runtime.viewport.selectedText = [] { return DocumentViewportController::shared().selectedText().trimmed(); };
  runtime.viewport.layoutText = [] { return DocumentViewportController::shared().agentViewportLayoutText(); };
  runtime.viewport.pageImages = [] { return DocumentViewportController::shared().visiblePageImages(); };
  runtime.viewport.highlightTerms = [](const QStringList& terms, bool reveal) {
    return DocumentViewportController::shared().highlightTerms(terms, reveal);
  };
  runtime.viewport.goToPage = [](int pageIndex) { DocumentViewportController::shared().goToPage(pageIndex); };
  runtime.viewport.clearFind = [] { DocumentViewportController::shared().clearFind(); };
  return runtime;
}

AgentVoiceInputRuntime AppState::agentVoiceInputRuntime() {
  AgentVoiceInputRuntime runtime;
  runtime.agent = agent.get();
  runtime.status = statusStore.get();
  runtime.settings = settings.get();
  runtime.quizLiveListening = weakCallback<bool()>(
      *this, [](AppState& state) { return state.quiz->liveListening(); }, false);
  runtime.pauseQuizLiveListening = weakCallback<void()>(
      *this, [](AppState& state) { state.quizController->pauseLiveListening(state.quizRuntime()); });
  runtime.liveVoiceSession = liveVoiceSessionController.get();
  runtime.liveVoiceSessionRuntime = weakCallback<LiveVoiceSessionRuntime()>(
      *this, [](AppState& state) { return state.liveVoiceSessionRuntime(); }, LiveVoiceSessionRuntime{});
  // The same two weak accessors of the speech-input owner as the listening session's.
  const LiveVoiceSessionRuntime session = liveVoiceSessionRuntime();
  runtime.activeSTTConsumer = session.activeSTTConsumer;
  runtime.setActiveSTTConsumer = session.setActiveSTTConsumer;
  runtime.canStartAudioInput = weakCallback<bool()>(
      *this, [](AppState& state) { return state.canStartAudioInput(); }, false);
  runtime.stopVoicePlayback = weakCallback<void()>(*this, [](AppState& state) { state.voice->stop(); });
  runtime.submitQuery =
      weakCallback<void(const QString&)>(*this, [](AppState& state, const QString& text) { state.submitQuery(text); });
  return runtime;
}

LiveVoiceSessionRuntime AppState::liveVoiceSessionRuntime() {
  LiveVoiceSessionRuntime runtime;
  runtime.status = statusStore.get();
  runtime.activeSTTConsumer = weakCallback<std::optional<ActiveSTTConsumer>()>(
      *this, [](AppState& state) { return state.activeSTTConsumer(); }, std::optional<ActiveSTTConsumer>());
  runtime.setActiveSTTConsumer = weakCallback<void(std::optional<ActiveSTTConsumer>)>(
      *this, [](AppState& state, std::optional<ActiveSTTConsumer> consumer) { state.setActiveSTTConsumer(consumer); });
  return runtime;
}

StudyArtifactRuntime AppState::studyArtifactRuntime() {
  StudyArtifactRuntime runtime;
  runtime.documents = documents.get();
  runtime.progress = progress.get();
  runtime.xray = xray.get();
  runtime.ui = ui.get();
  runtime.status = statusStore.get();
  runtime.agentClient = {agentClient.get(), membersAnchor()};
  runtime.startPreparedQuiz =
      weakCallback<void(const QString&, const QList<QuizQuestionState>&, int, int, const QString&, const QString&)>(
          *this, [](AppState& state, const QString& title, const QList<QuizQuestionState>& questions, int pageStart,
                    int pageEnd, const QString& rangeLabel, const QString& sourceText) {
            state.quizController->startPreparedQuiz(title, questions, pageStart, pageEnd, rangeLabel, sourceText,
                                                    state.quizRuntime());
          });
  return runtime;
}

VoiceRuntime AppState::voiceRuntime() {
  VoiceRuntime runtime;
  runtime.documents = documents.get();
  runtime.voiceStore = voiceStore.get();
  runtime.voice = voice.get();
  runtime.settings = settings.get();
  runtime.status = statusStore.get();
  // The keys are read at the moment of the call, so a key entered meanwhile counts.
  runtime.resolvedGoogleAPIKey = effectiveGeminiKeyReader(*settings);
  runtime.resolvedElevenLabsAPIKey = weakCallback<QString()>(
      *settings, [](SettingsStore& settings) { return settings.effectiveElevenLabsKey(); }, QString());
  runtime.pushAgentStatus = statusEventPoster(*statusStore);
  runtime.prepareAudioOutput = weakCallback<void()>(*this, [](AppState& state) { state.prepareAudioOutput(); });
  // The one viewport controller of the process outlives every bundle.
  runtime.viewport.currentPageNumber = [] { return DocumentViewportController::shared().currentPageNumber(); };
  runtime.viewport.goToPage = [](int pageIndex) { DocumentViewportController::shared().goToPage(pageIndex); };
  runtime.viewport.selectedText = [] { return DocumentViewportController::shared().selectedText().trimmed(); };
  runtime.viewport.selectionPageNumber = [] { return DocumentViewportController::shared().selectionPageNumber(); };
  runtime.viewport.webView = [] { return DocumentViewportController::shared().webView(); };
  runtime.ui = ui.get();
  runtime.database = {&database(), membersAnchor()};
  return runtime;
}

OmnibarRuntime AppState::omnibarRuntime() {
  OmnibarRuntime runtime;
  runtime.commandText = weakCallback<QString()>(
      *this, [](AppState& state) { return state.commandText(); }, QString());
  runtime.commandSuggestion = weakCallback<std::optional<QString>()>(
      *this, [](AppState& state) { return state.commandSuggestion(); }, std::optional<QString>());
  runtime.libraryFolders = weakCallback<QList<QUrl>()>(
      *settings, [](SettingsStore& settings) { return settings.libraryDirectoryURLs(); }, QList<QUrl>());
  runtime.workspaceRoot = weakCallback<std::optional<QUrl>()>(
      *workspaceStore, [](WorkspaceStore& workspace) { return workspace.rootURL(); }, std::optional<QUrl>());
  runtime.workspaceFiles = weakCallback<QList<WorkspaceFileItem>()>(
      *workspaceStore, [](WorkspaceStore& workspace) { return workspace.files(); }, QList<WorkspaceFileItem>());
  runtime.currentDocumentSource = weakCallback<QString()>(
      *documents, [](DocumentStore& documents) { return documents.currentDocumentSource(); }, QString());
  runtime.currentDocumentId = weakCallback<QString()>(
      *documents, [](DocumentStore& documents) { return documents.currentDocumentId(); }, QString());
  runtime.recentLiveSessions = [](int limit) { return LiveSessionStore::recentSessions(limit); };
  // The narrations are read with a voice bundle of the moment.
  runtime.voiceSessions = weakCallback<QList<PersistedVoiceSession>(const QString&, int)>(
      *this,
      [](AppState& state, const QString& documentId, int limit) {
        return state.voiceController->voiceSessions(documentId, limit, state.voiceRuntime());
      },
      QList<PersistedVoiceSession>());
  runtime.pageCount = weakCallback<int()>(
      *documents,
      [](DocumentStore& documents) { return documents.driver() ? std::max(0, documents.driver()->pageCount()) : 0; },
      0);
  runtime.documentSections = weakCallback<QList<Section>()>(
      *documents, [](DocumentStore& documents) { return documents.documentSections(); }, QList<Section>());
  runtime.search = weakCallback<void(const QString&)>(
      *documents, [](DocumentStore& documents, const QString& query) { documents.search(query); });
  runtime.searchResults = weakCallback<QList<DocumentSearchResult>()>(
      *documents, [](DocumentStore& documents) { return documents.searchResults(); }, QList<DocumentSearchResult>());
  runtime.xrayEntries = weakCallback<QList<XRayEntry>()>(
      *xray, [](XRayStore& xray) { return xray.entries(); }, QList<XRayEntry>());
  runtime.openTabSources = weakCallback<QStringList()>(
      *documents,
      [](DocumentStore& documents) {
        QStringList sources;
        for (const DocumentTabState& tab : documents.tabs()) sources.append(tab.source);
        return sources;
      },
      QStringList());
  runtime.loadRecentLibraryItems = weakCallback<QList<LibraryItem>(int, int)>(
      *this, [](AppState& state, int limit, int offset) { return state.loadRecentLibraryItems(limit, offset); },
      QList<LibraryItem>());
  runtime.setCommandText = weakCallback<void(const QString&)>(
      *this, [](AppState& state, const QString& text) { state.setCommandText(text); });
  runtime.submitCommand = weakCallback<void()>(*this, [](AppState& state) { state.submitCommand(); });
  runtime.openTarget = weakCallback<void(const QString&)>(
      *this, [](AppState& state, const QString& target) { state.openTarget(target); });
  runtime.goToPage = weakCallback<void(int)>(*this, [](AppState& state, int page) { state.jumpToPage(page); });
  runtime.showConcept = weakCallback<void(const XRayEntry&)>(*xray, [](XRayStore& xray, const XRayEntry& entry) {
    xray.setActiveEntry(entry);
    xray.setActiveArtifact(std::nullopt);
  });
  runtime.playVoiceSession = weakCallback<void(const PersistedVoiceSession&)>(
      *this, [](AppState& state, const PersistedVoiceSession& session) {
        state.voiceController->loadSavedSession(session, state.voiceRuntime(), true);
      });
  runtime.replayLiveSession = weakCallback<void(const QString&)>(
      *this, [](AppState& state, const QString& folder) { state.replayLiveSession(folder); });
  runtime.hideOmnibar = weakCallback<void()>(*ui, [](UIStore& ui) {
    ui.setOmnibarVisible(false);
    ui.setCommandBarBlurRequest(ui.commandBarBlurRequest() + 1);
  });
  runtime.requestFieldFocus =
      weakCallback<void()>(*ui, [](UIStore& ui) { ui.setCommandBarFocusRequest(ui.commandBarFocusRequest() + 1); });
  return runtime;
}

WorkspaceTabsContext AppState::workspaceTabsContext() {
  // Once the state is gone the provider answers an empty bundle: its stores are gone too.
  WorkspaceTabsContext context;
  context.documents = documents.get();
  context.workspaceStore = workspaceStore.get();
  context.documentController = documentController.get();
  context.documentRuntime = weakCallback<DocumentRuntime()>(
      *this, [](AppState& state) { return state.documentRuntime(); }, DocumentRuntime{});
  context.setWorkspaceRestoreInProgress =
      weakCallback<void(bool)>(*this, [](AppState& state, bool value) { state.setWorkspaceRestoreInProgress(value); });
  return context;
}

HotkeyRuntime AppState::hotkeyRuntime() {
  HotkeyRuntime runtime;
  runtime.ui = ui.get();
  runtime.quiz = quiz.get();
  runtime.passageThreads = passageThreads.get();
  runtime.passageThreadController = passageThreadController.get();
  runtime.autoScroll = autoScroll.get();
  runtime.voiceStore = voiceStore.get();
  runtime.status = statusStore.get();
  runtime.uiController.toggleDarkMode =
      weakCallback<void()>(*this, [](AppState& s) { s.uiController->toggleDarkMode(*s.ui, *s.statusStore); });
  runtime.documentController = documentController.get();
  // Once the state is gone the provider answers an empty bundle: its stores are gone too.
  runtime.documentRuntime = weakCallback<DocumentRuntime()>(
      *this, [](AppState& s) { return s.documentRuntime(); }, DocumentRuntime{});
  runtime.quizController = {quizController.get(), membersAnchor()};
  runtime.quizRuntime = weakCallback<QuizRuntime()>(
      *this, [](AppState& s) { return s.quizRuntime(); }, QuizRuntime{});
  runtime.commandTextIsEmpty = weakCallback<bool()>(
      *this, [](AppState& s) { return s.commandText().isEmpty(); }, true);
  runtime.agentVoiceListening = weakCallback<bool()>(
      *this, [](AppState& s) { return s.agent->voiceListening() || s.agent->voiceModeEnabled(); }, false);
  runtime.toggleAgentVoiceInput = weakCallback<void()>(*this, [](AppState& s) { s.toggleAgentVoiceInput(); });
  // Push-to-talk cancelled, without submitting, while voice mode is on or it listens.
  const auto cancelAgentVoiceInput = [](AppState& s) {
    if (s.agent->voiceModeEnabled() || s.agent->voiceListening()) {
      s.agentVoiceInputController->cancel(s.agentVoiceInputRuntime());
    }
  };
  runtime.cancelAgentVoiceInput = weakCallback<void()>(*this, cancelAgentVoiceInput);
  runtime.liveLayerVisible = weakCallback<bool()>(
      *this,
      [](AppState& s) {
        const AgentStore& agent = *s.agent;
        return agent.showModeEnabled() || agent.liveResponseVisible() || agent.voiceModeEnabled() ||
               agent.voiceListening() || s.quiz->liveOverlayVisible();
      },
      false);
  runtime.liveLayerActivelyListening = weakCallback<bool()>(
      *this, [](AppState& s) { return s.agent->voiceListening() || s.quiz->liveListening(); }, false);
  // The same steps as Escape's "liveListening" and "liveLayer" surfaces.
  runtime.stopLiveLayerActivity = weakCallback<void()>(*this, [](AppState& s) { s.stopLiveListening(); });
  runtime.closeLiveLayer = weakCallback<void()>(*this, [](AppState& s) { s.clearLiveLayer(); });
  runtime.hasAgentHighlights = weakCallback<bool()>(
      *this, [](AppState& s) { return !s.agent->activeHighlights().isEmpty(); }, false);
  runtime.clearAgentHighlights = weakCallback<void()>(*this, [](AppState& s) { s.clearAgentHighlights(); });
  runtime.startVisualRegionSelection = weakCallback<void()>(*this, [](AppState& s) { s.startVisualRegionSelection(); });
  runtime.clearSelectedRegion = weakCallback<void()>(*this, [](AppState& s) { s.clearSelectedRegion(); });
  runtime.copySelectedRegionImage = weakCallback<void()>(*this, [](AppState& s) { s.copySelectedRegionImage(); });
  runtime.copyOCRTextForSelectedRegion =
      weakCallback<void()>(*this, [](AppState& s) { s.copyOCRTextForSelectedRegion(); });
  runtime.attachSelectedRegionToCommandBar =
      weakCallback<void()>(*this, [](AppState& s) { s.attachSelectedRegionToCommandBar(); });
  runtime.speakOCRTextForSelectedRegion =
      weakCallback<void()>(*this, [](AppState& s) { s.speakOCRTextForSelectedRegion(); });
  runtime.readSelectedRegionWithSpeedReader =
      weakCallback<void()>(*this, [](AppState& s) { s.readSelectedRegionWithSpeedReader(); });
  runtime.flashcards = flashcardStore.get();
  runtime.exitFlashcardReview =
      weakCallback<void()>(*this, [](AppState& s) { FlashcardController::exitReview(*s.flashcardStore); });
  runtime.openRecentLibraryModal = weakCallback<void()>(*this, [](AppState& s) { s.openNewTabPage(); });
  runtime.openOmnibar = weakCallback<void()>(*this, [](AppState& s) { s.openOmnibar(QString()); });
  runtime.openFlashcards = weakCallback<void()>(*this, [](AppState& s) { s.openFlashcards(); });
  runtime.cyclePanelTab =
      weakCallback<void(bool)>(*this, [](AppState& s, bool reverse) { s.uiController->cyclePanelTab(reverse, *s.ui); });
  runtime.requestActiveTabRename = weakCallback<void()>(*this, [](AppState& s) { s.requestActiveTabRename(); });
  runtime.closeXRay = weakCallback<void()>(*this, [](AppState& s) {
    if (s.xray->isVisible()) s.xray->close();
  });
  runtime.toggleChips =
      weakCallback<void()>(*this, [](AppState& s) { s.ui->setChipsCollapsed(!s.ui->chipsCollapsed()); });
  runtime.requestCommandBarFocus = weakCallback<void(bool)>(*this, [](AppState& s, bool prefillColon) {
    if (prefillColon) {
      s.focusCommandBar();
      return;
    }
    QString text = s.commandText();
    s.uiController->requestCommandBarFocus(false, text, *s.ui);
    s.setCommandText(text);
  });
  runtime.closeFind =
      weakCallback<void()>(*this, [](AppState& s) { s.uiController->closeFind(*s.ui, *s.statusStore); });
  runtime.hideLeftSidebar =
      weakCallback<void()>(*this, [](AppState& s) { s.uiController->hideSidebar(*s.ui, *s.statusStore); });
  runtime.openAutoScroll = weakCallback<void(std::optional<double>)>(
      *this, [](AppState& s, std::optional<double> pagesPerMinute) { s.openAutoScroll(pagesPerMinute); });
  runtime.closeAutoScroll = weakCallback<void()>(*this, [](AppState& s) { s.closeAutoScroll(); });
  runtime.toggleAutoScrollPlayback = weakCallback<void()>(*this, [](AppState& s) { s.toggleAutoScrollPlayback(); });
  runtime.adjustAutoScrollSpeed =
      weakCallback<void(int)>(*this, [](AppState& s, int steps) { s.adjustAutoScrollSpeed(steps); });
  runtime.toggleSpeedReader = weakCallback<void()>(*this, [](AppState& s) { s.toggleSpeedReader(); });
  runtime.toggleVoiceSyncedSpeedReader =
      weakCallback<void()>(*this, [](AppState& s) { s.toggleVoiceSyncedSpeedReader(); });
  runtime.isLiveModeRecording = weakCallback<bool()>(
      *this, [](AppState& s) { return s.isLiveModeRecording(); }, false);
  runtime.toggleAudioPlayPause = weakCallback<void()>(*this, [](AppState& s) { s.narrationHooks().togglePlayback(); });
  runtime.adjustAudioRate = weakCallback<void(int)>(*this, [](AppState& s, int step) { s.adjustAudioRate(step); });
  runtime.playCurrentPageVoice = weakCallback<void()>(*this, [](AppState& s) { s.playCurrentPageVoice(); });
  runtime.closeAudioPanel =
      weakCallback<void()>(*this, [](AppState& s) { s.voiceController->stopVoice(s.voiceRuntime()); });
  runtime.generateCurrentPageVoice = weakCallback<void()>(*this, [](AppState& s) { s.generateCurrentPageVoice(); });
  runtime.navigateVoicePage = weakCallback<void(int)>(*this, [](AppState& s, int step) {
    s.voiceController->loadAdjacentSession(step < 0 ? -1 : 1, s.voiceRuntime());
    s.refreshViewportStatus();
  });
  runtime.refreshViewportStatus = weakCallback<void()>(*this, [](AppState& s) { s.refreshViewportStatus(); });
  runtime.getLastGAt = weakCallback<std::optional<Clock::TimePoint>()>(
      *this, [](AppState& s) { return s.lastGAt(); }, std::optional<Clock::TimePoint>());
  runtime.setLastGAt = weakCallback<void(std::optional<Clock::TimePoint>)>(
      *this, [](AppState& s, std::optional<Clock::TimePoint> value) { s.setLastGAt(value); });
  runtime.addThreadFromSelection = weakCallback<void()>(*this, [](AppState& s) { s.addThreadFromSelection(); });
  runtime.clearKeyFocus = weakCallback<void()>(*this, [](AppState& s) { s.clearKeyFocus(); });
  return runtime;
}
