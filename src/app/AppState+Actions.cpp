#include "app/AppState.h"

#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/ArtifactController.h"
#include "assistant/AgentStore.h"
#include "assistant/AgentVoiceInputController.h"
#include "assistant/AgentVoiceInputRuntime.h"
#include "base/NextTurn.h"
#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentRuntime.h"
#include "documents/tabs/DocumentStore.h"
#include "flashcards/FlashcardController.h"
#include "flashcards/FlashcardRuntime.h"
#include "flashcards/FlashcardStore.h"
#include "narration/VoiceStore.h"
#include "persistence/Database.h"
#include "platform/desktop/FileManager.h"
#include "progress/ProgressController.h"
#include "progress/ProgressRuntime.h"
#include "progress/ProgressStore.h"
#include "quiz/QuizStore.h"
#include "quiz/engine/QuizController.h"
#include "quiz/engine/QuizRuntime.h"
#include "speed_reader/SpeedReaderController.h"
#include "speed_reader/SpeedReaderRuntime.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/WorkspaceTabsContext.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include <algorithm>
#include <limits>

namespace {
// The rename is a task of its own on a later turn, so the strip's step that asked for it ends
// first; it holds the state weakly and does nothing once the state is gone.
QCoro::Task<> renameOnLaterTurn(QPointer<AppState> state, QUuid id, QString name) {
  const NextTurn turn;
  co_await turn;
  if (!state) co_return;
  auto renaming = state->documentController->renameDocument(id, name, state->documentRuntime());
  co_await renaming;
}

// The standardized path of a file URL, or of the text taken as a path.
QString pathOf(const QString& trimmedSource) {
  const QUrl url(trimmedSource);
  return DocumentIdentity::standardizedPath(url.isLocalFile() ? url.toLocalFile() : trimmedSource);
}
}  // namespace

void AppState::openTarget(const QString& target) { documentController->openTarget(target, documentRuntime()); }

void AppState::newTab() {
  if (ui->activeModal() == ActiveModal::recentLibrary) {
    ui->setActiveModal(std::nullopt);
    statusStore->setCurrent(QStringLiteral("Closed recent library"));
    return;
  }
  openNewTabPage();
}

void AppState::openNewTabPage() {
  ui->setActiveModal(ActiveModal::recentLibrary);
  statusStore->setCurrent(QStringLiteral("New tab"));
}

void AppState::requestActiveTabRename() {
  const std::optional<QUuid> active = documents->activeTabId();
  if (!active) {
    statusStore->setCurrent(QStringLiteral("No tab to rename"));
    return;
  }
  documents->setTabRenameRequest(TabRenameRequest{*active});
}

void AppState::renameTab(const QUuid& id, const QString& name) { renameOnLaterTurn(this, id, name); }

void AppState::revealCurrentDocumentInFinder() {
  const QString source = documents->currentDocumentSource().trimmed();
  if (source.isEmpty()) {
    statusStore->reportFailure(QStringLiteral("No document open"));
    return;
  }
  if (DocumentIdentity::isWebSource(source)) {
    statusStore->reportFailure(QStringLiteral("Current document is not a local file"));
    return;
  }
  const QString path = pathOf(source);
  if (!QFileInfo::exists(path)) {
    statusStore->reportFailure(QStringLiteral("File not found: ") + source);
    return;
  }
  FileManager::reveal(path);
  statusStore->setCurrent(QStringLiteral("Revealed ") + QFileInfo(path).fileName() +
                          QStringLiteral(" in File Manager"));
}

void AppState::copyCurrentDocumentPath() {
  const QString source = documents->currentDocumentSource().trimmed();
  if (source.isEmpty()) {
    statusStore->reportFailure(QStringLiteral("No document open"));
    return;
  }
  // A web address, or an address of any other scheme, is copied as it stands.
  const QUrl url(source);
  const QString text = url.isLocalFile() || url.scheme().isEmpty() ? pathOf(source) : source;
  QGuiApplication::clipboard()->setText(text);
  statusStore->setCurrent(QStringLiteral("Copied path · ") + text);
}

QList<LibraryItem> AppState::recentLibraryItems(int limit) const {
  return documents->libraryItems().mid(0, std::max(limit, 1));
}

QList<LibraryItem> AppState::loadRecentLibraryItems(const Database& database, qint64 limit, qint64 offset) {
  const auto bounded = [](qint64 value, qint64 least) {
    return int(std::clamp<qint64>(value, least, std::numeric_limits<qint32>::max()));
  };
  QList<LibraryItem> items;
  for (const PersistedRecentDocument& row : database.recentDocuments(bounded(limit, 1), bounded(offset, 0))) {
    items.append(LibraryItem::make(row.title, row.source));
  }
  return items;
}

QList<LibraryItem> AppState::loadRecentLibraryItems(qint64 limit, qint64 offset) const {
  return loadRecentLibraryItems(*database_, limit, offset);
}

void AppState::toggleDocumentMap() {
  const bool open = ui->activeModal() == ActiveModal::documentMap;
  ui->setActiveModal(open ? std::nullopt : std::optional(ActiveModal::documentMap));
  statusStore->setCurrent(open ? QStringLiteral("Closed document map") : QStringLiteral("Document map"));
}

void AppState::toggleHotkeysSheet() {
  const bool open = ui->activeModal() == ActiveModal::hotkeys;
  ui->setActiveModal(open ? std::nullopt : std::optional(ActiveModal::hotkeys));
  statusStore->setCurrent(open ? QStringLiteral("Closed hotkeys") : QStringLiteral("Hotkeys"));
}

void AppState::toggleAgentPanel() {
  ui->setShowAgentPanel(!ui->showAgentPanel());
  statusStore->setCurrent(ui->showAgentPanel() ? QStringLiteral("Panel shown") : QStringLiteral("Panel hidden"));
}

void AppState::openOmnibar(const QString& text) {
  QString command = text;
  uiController->requestCommandBarFocus(false, command, *ui);
  setCommandText(command);
}

void AppState::focusCommandBar() {
  std::optional<QString> recalled = commandSuggestion_;
  if (const QString left = commandText_.trimmed(); !left.isEmpty() && left != u":") recalled = commandText_;
  for (auto entry = commandHistory_.crbegin(); !recalled && entry != commandHistory_.crend(); ++entry) {
    if (entry->startsWith(u':') && *entry != u":") recalled = *entry;
  }
  QString command = QStringLiteral(":");
  setCommandText(command);
  setCommandSuggestion(recalled);
  uiController->requestCommandBarFocus(true, command, *ui);
}

void AppState::prefillCommandBar(const QString& text) {
  openOmnibar(text.startsWith(u':') ? text : QStringLiteral(":") + text);
}

void AppState::configureWindowChrome() {
  // The appearance paints every window's background in the bar's colour, so the bar and the
  // window read as one surface.
  applyAppearance();
  if (!windowChrome_.titledWindows) return;
  for (QObject* window : windowChrome_.titledWindows()) installTitlebarView(window);
}

void AppState::applyAppearance() { uiController->applyAppearance(*ui); }

void AppState::installTitlebarView(QObject* window) {
  if (!window || !windowChrome_.installTopBar) return;
  // A bar that went away with its window leaves a null entry; a new window at the same address
  // gets its own.
  if (const auto found = titlebarHostingViews_.constFind(window); found != titlebarHostingViews_.constEnd() && *found) {
    return;
  }
  QObject* bar = windowChrome_.installTopBar(window);
  if (!bar) return;
  titlebarHostingViews_.insert(window, bar);
}

void AppState::presentOpenPanel() { documentController->presentOpenPanel(documentRuntime()); }

void AppState::refreshCurrentDocument() { documentController->refreshCurrentDocument(documentRuntime()); }

void AppState::saveCurrentDocument() {
  // The editor's own Save: what the editor holds first, and "Saved" with the file's name.
  if (documents->editingSession()) return saveEditingSession();
  documentController->saveCurrentDocument(documentRuntime());
}

void AppState::savePDFCopy() { documentController->savePDFCopy(documentRuntime()); }

void AppState::createMarkdownDocumentFromClipboard() {
  documentController->createMarkdownDocumentFromClipboard(documentRuntime());
}

void AppState::saveAsWorkspace() { workspaceCoordinator->saveAsWorkspace(workspaceTabsContext()); }

void AppState::exportMarkdownArtifact(const QString& arguments) {
  artifacts->exportMarkdownArtifact(arguments, *documents, *statusStore);
}

void AppState::exportPDFSliceArtifact(const QString& arguments) {
  artifacts->exportPDFSliceArtifact(arguments, *documents, *statusStore);
}

void AppState::resetProgressTrackingForCurrentDocument() { progressController->resetTracking(progressRuntime()); }

void AppState::hydrateHeatmapFromStoreIfNeeded(const QString& documentId) {
  const ProgressRuntime runtime = progressRuntime();
  progressController->hydrateHeatmapIfNeeded(documentId, runtime);
  // Comments follow the shown document, so none is ever saved under another document's id.
  if (runtime.driver && runtime.driver->pageCount() > 0) {
    progressController->loadComments(documentId, progress.get(), runtime.currentDocumentId);
  } else {
    progress->setComments({});
  }
}

void AppState::addComment(const QString& text) { progressController->addComment(text, progressRuntime()); }

void AppState::exportComments() { progressController->exportComments(progressRuntime()); }

void AppState::copyComments() { progressController->copyCommentsMarkdown(progressRuntime()); }

void AppState::startFlashcardReview() {
  flashcardController->startReview(/*dueOnly=*/true, std::nullopt, /*recentFirst=*/false, flashcardRuntime());
}

void AppState::openFlashcards() {
  const QString document = documents->currentDocumentId();
  // Without a document there is nothing of its own to review: every document's cards are shown.
  if (document.isEmpty()) {
    openFlashcardLibrary();
    return;
  }
  const std::optional<QString> docId = document;
  flashcardStore->setFocusedDocId(docId);
  flashcardController->startReview(/*dueOnly=*/true, docId, /*recentFirst=*/true, flashcardRuntime());
  // A review still running from before (of every document, say) is not this one: without due
  // cards of the document, all of its cards are reviewed.
  const FlashcardStore& store = *flashcardStore;
  const bool started = store.isReviewing() && store.sessionDueOnly && store.sessionFilterDocId == docId;
  if (!started) flashcardController->startReview(/*dueOnly=*/false, docId, /*recentFirst=*/true, flashcardRuntime());
}

void AppState::openFlashcardLibrary() {
  FlashcardController::refreshCounts(*flashcardStore, *database_);
  flashcardStore->setFocusedDocId(std::nullopt);
  ui->setQuizStudyMode(QuizStudyMode::flashcards);
  ui->setSidePanelTab(SidePanelTab::quiz);
  ui->setShowAgentPanel(true);
  ui->setActiveModal(std::nullopt);
}

void AppState::toggleSpeedReader() {
  if (ui->activeModal() == ActiveModal::speedReader) {
    ui->setActiveModal(std::nullopt);
    statusStore->setCurrent(QStringLiteral("Closed speed reader"));
    return;
  }
  // The current page at the default rate; the start reports its own outcome.
  speedReaderController->start(QString(), speedReaderRuntime());
}

void AppState::pauseAudioInputsForSpeech() {
  // Push-to-talk and live quiz answers stop listening; whatever they were, no feature owns speech
  // input once the application speaks.
  if (agent->voiceListening()) agentVoiceInputController->pauseForSpeechOutput(agentVoiceInputRuntime());
  if (quiz->liveListening()) quizController->pauseLiveListening(quizRuntime());
  setActiveSTTConsumer(std::nullopt);
  emit audioInputsPausedForSpeech();
}

bool AppState::canStartAudioInput() const {
  return !voiceStore->loading() && !voiceStore->generating() && !voiceStore->playing() && !quiz->liveAudioPlaying();
}

void AppState::setActiveSTTConsumer(std::optional<ActiveSTTConsumer> value) {
  if (assign(activeSTTConsumer_, value)) emit activeSTTConsumerChanged();
}
