#include "app/AppState.h"

#include "app/OpenableTarget.h"
#include "app/UIController.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "artifacts/records/StudyArtifactSuggestion.h"
#include "commands/CommandRouter.h"
#include "commands/CommandRuntime.h"
#include "documents/LibraryItem.h"
#include "documents/tabs/DocumentStore.h"
#include "editing/CSVActions.h"
#include "editing/DocumentEditingSession.h"
#include "editing/NativeCodeEditorController.h"
#include "shell/RootLayout.h"
#include "threads/PassageThreadController.h"
#include "threads/PassageThreadStore.h"
#include "viewer/DocumentViewportController.h"
#include "xray/XRayStore.h"

#include <algorithm>

// What the command text does once submitted, and the actions of the command bundle that act on
// the shown document themselves rather than forwarding to a controller.

namespace {
// The rest of a prefixed text, trimmed; none when nothing is left.
std::optional<QString> trimmedRest(const QString& text) {
  const QString rest = text.mid(1).trimmed();
  return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
}
}  // namespace

void AppState::submitCommand() {
  const QString text = commandText_.trimmed();
  if (text.isEmpty()) return;
  recordCommandHistory(text);
  const CommandDispatchHooks& hooks = commandDispatchHooks_;
  const auto runtime = [&] {
    CommandRuntime built = commandRuntime();
    if (hooks.adjustRuntime) hooks.adjustRuntime(built);
    return built;
  };
  const auto open = [&](const QString& target) { hooks.openTarget ? hooks.openTarget(target) : openTarget(target); };

  // The omnibar closes as the text runs: what a command or a question says of itself (a usage
  // sentence, "Open a document first") is shown, not only kept in the history.
  const std::optional<StatusEvent> before = statusStore->latestEvent();
  const std::optional<QUuid> since = before ? std::optional(before->id) : std::nullopt;
  if (text.startsWith(u':') || text.startsWith(u'>')) {
    // The router skips the spaces itself; what follows the prefix goes over as typed.
    const QString line = text.mid(1);
    const CommandRuntime bundle = runtime();
    hooks.execute ? hooks.execute(line, bundle) : commandRouter->execute(line, bundle);
    statusStore->toastOutcome(since);
  } else if (text.startsWith(u'/')) {
    // The query is searched only when there is one; a lone "/" just opens the bar.
    openFind(trimmedRest(text));
  } else if (text.startsWith(u'#')) {
    xray->show(trimmedRest(text));
  } else if (text.toLower().startsWith(QStringLiteral("open "))) {
    open(text.mid(5).trimmed());
  } else if (isOpenableTarget(text)) {
    open(text);
  } else {
    runtime().addThreadCommentWithAIAnchor(text);
    statusStore->toastOutcome(since);
  }
  finishCommandSubmission();
}

void AppState::recordCommandHistory(const QString& text) {
  if (commandHistory_.isEmpty() || commandHistory_.last() != text) {
    QStringList history = commandHistory_;
    history.append(text);
    if (history.size() > commandHistoryLimit) history.remove(0, history.size() - commandHistoryLimit);
    setCommandHistory(history);
  }
  setCommandHistoryIndex(std::nullopt);
  setCommandHistoryDraft(QString());
}

void AppState::finishCommandSubmission() {
  setCommandText(QString());
  ui->setOmnibarVisible(false);
  ui->setCommandBarBlurRequest(ui->commandBarBlurRequest() + 1);
}

void AppState::openRecentDocument(qint64 index) {
  // Below 1 there is no row to ask the database for.
  if (index >= 1) {
    const QList<LibraryItem> rows = loadRecentLibraryItems(1, index - 1);
    if (!rows.isEmpty()) {
      openTarget(rows.first().source);
      return;
    }
  }
  statusStore->setCurrent(QStringLiteral("Recent index out of range"));
}

void AppState::openStudyArtifacts() {
  xray->setFilterQuery(QString());
  xray->setActiveEntry(std::nullopt);
  xray->setVisible(false);
  ui->setActiveModal(ActiveModal::xray);
}

void AppState::openFind(const std::optional<QString>& query) {
  // Always the overlay, whatever presentation was chosen before.
  ui->setLeftSidebarTab(LeftSidebarTab::search);
  ui->setSearchPresentation(SearchPresentation::overlay);
  ui->setFindVisible(true);
  if (query) uiController->updateFindQuery(*query, *ui, *statusStore);
  ui->setFindBarFocusRequest(ui->findBarFocusRequest() + 1);
  statusStore->setCurrent(QStringLiteral("Find"));
}

void AppState::runXRay(const std::optional<QString>& query) {
  if (xray->isIndexing()) {
    statusStore->setCurrent(QStringLiteral("X-Ray: indexing in progress… try again shortly"));
    return;
  }
  if (!xray->isReady()) {
    statusStore->setCurrent(QStringLiteral("X-Ray: no document loaded"));
    return;
  }
  if (const DocumentDriverPtr& driver = documents->driver()) {
    const int page = currentPageNumber(std::max(driver->pageCount(), 1));
    xray->setArtifactSuggestion(StudyArtifactSuggestion::detect(driver->text(page - 1, page - 1), page));
  }
  xray->show(query);
  const std::optional<XRayEntry>& entry = xray->activeEntry();
  if (query && !query->isEmpty() && !entry) {
    statusStore->setCurrent(QStringLiteral("X-Ray: no match for \"%1\"").arg(*query));
    return;
  }
  statusStore->setCurrent(entry ? QStringLiteral("X-Ray: ") + entry->name : QStringLiteral("X-Ray"));
}

void AppState::searchComments(const QString& query) {
  passageThreads->setSearchQuery(query);
  ui->setShowAgentPanel(true);
  ui->setSidePanelTab(SidePanelTab::threads);
  statusStore->setCurrent(query.isEmpty() ? QStringLiteral("Threads") : QStringLiteral("Searching threads · ") + query);
}

void AppState::injectProofDemo() {
  std::optional<QString> target = passageThreads->pinnedThreadId();
  if (!target) target = passageThreads->activeThreadId();
  if (!target) target = passageThreads->selectedThreadId();
  if (!target) {
    const QList<PassageThread>& threads = passageThreads->threads();
    for (auto thread = threads.crbegin(); thread != threads.crend(); ++thread) {
      if (!thread->isArchived()) {
        target = thread->id;
        break;
      }
    }
  }
  if (!target) {
    statusStore->setCurrent(QStringLiteral("Add a thread on a passage first, then run :proofdemo"));
    return;
  }
  if (!passageThreadController->injectDemoProofMap(*target, *passageThreads)) {
    statusStore->setCurrent(QStringLiteral("Couldn't build demo proof map"));
    return;
  }
  ui->setShowAgentPanel(true);
  ui->setSidePanelTab(SidePanelTab::threads);
  QSet<QString> expanded = passageThreads->expandedThreadIds();
  expanded.insert(*target);
  passageThreads->setExpandedThreadIds(expanded);
  passageThreads->setPinnedThreadId(target);
  statusStore->setCurrent(QStringLiteral("Injected demo proof map into thread"));
}

void AppState::beginEditing() { RootLayout::beginEditingCurrentDocument(*documents, *statusStore); }

void AppState::showEditPreview() {
  const std::shared_ptr<DocumentEditingSession>& session = documents->editingSession();
  if (!session || session->kind() != DocumentEditingSession::Kind::markdown) {
    statusStore->setCurrent(QStringLiteral("Open a Markdown editing session first"));
    return;
  }
  session->setMarkdownLayout(DocumentEditingSession::MarkdownLayout::preview);
  statusStore->setCurrent(QStringLiteral("Markdown preview"));
}

void AppState::csvAction(const QString& action) {
  CSVActions::run(action, documents->editingSession().get(), *statusStore);
}

void AppState::codeAction(const QString& action) {
  const std::shared_ptr<DocumentEditingSession> session = documents->editingSession();
  if (!session || session->kind() != DocumentEditingSession::Kind::code) {
    statusStore->setCurrent(QStringLiteral("Open a code file first"));
    return;
  }
  if (action.toLower() == u"save") {
    if (const Result<void> saved = session->save(); !saved) {
      statusStore->reportFailure(QStringLiteral("Save failed: ") + saved.error().message);
      return;
    }
    documents->reloadDriverFromEditingSession();
    statusStore->setCurrent(QStringLiteral("Code saved"));
    return;
  }
  // The other words act on the code editor on screen; a word it does not know, or no editor, does nothing.
  if (NativeCodeEditorController::shared().perform(action.toLower())) {
    statusStore->setCurrent(QStringLiteral("Code: ") + action);
    return;
  }
  statusStore->setCurrent(QStringLiteral("Choose a code action"));
}

bool AppState::hasActiveTextSelection() { return !DocumentViewportController::shared().selectedText().isEmpty(); }
