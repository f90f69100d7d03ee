#include "app/AppState.h"

#include "ai/AgentClient.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/StudyArtifactRuntime.h"
#include "assistant/AgentRuntime.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "assistant/LiveVoiceSessionController.h"
#include "assistant/LiveVoiceSessionRuntime.h"
#include "base/WeakCallback.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardRuntime.h"
#include "flashcards/FlashcardStore.h"
#include "live/LiveModeStore.h"
#include "narration/VoiceNarrator.h"
#include "narration/VoiceRuntime.h"
#include "narration/VoiceStore.h"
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
#include "speed_reader/SpeedReaderRuntime.h"
#include "speed_reader/SpeedReaderStore.h"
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
  runtime.articleCapture = {state.webArticleCapture.get(), state.membersAnchor()};
  runtime.captureBrowser = {state.captureBrowser(), state.membersAnchor()};
  runtime.study = {state.studyStores(), state.membersAnchor()};
  runtime.workspace = {state.workspaceCoordinator.get(), state.membersAnchor()};
  runtime.workspaceStore = state.workspaceStore.get();
  return runtime;
}
}  // namespace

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
