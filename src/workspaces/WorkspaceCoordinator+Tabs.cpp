#include "documents/DocumentIdentity.h"
#include "documents/DocumentTabState.h"
#include "documents/tabs/DocumentController.h"
#include "documents/tabs/DocumentStore.h"
#include "persistence/Database.h"
#include "workspaces/WorkspaceCoordinator.h"
#include "workspaces/WorkspaceIdentity.h"
#include "workspaces/records/WorkspaceStore.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

// Saving the open tabs and reopening them, with the workspace folder, at the next launch.

namespace {
// "*12:/a.pdf | -1:https://…": the tabs as the debug log shows them.
QString describeTabs(const QList<PersistedWorkspaceTab>& tabs) {
  QStringList parts;
  for (const PersistedWorkspaceTab& tab : tabs) {
    parts << (tab.active ? QStringLiteral("*") : QStringLiteral("-")) + QString::number(tab.page) + QLatin1Char(':') +
                 tab.source;
  }
  return parts.join(QStringLiteral(" | "));
}
}  // namespace

PersistedWorkspaceTab WorkspaceCoordinator::persistedTab(const DocumentTabState& tab,
                                                         const std::optional<QUuid>& activeTabId,
                                                         const QString& currentSource) {
  PersistedWorkspaceTab saved;
  saved.source = tab.source;
  if (activeTabId) {
    saved.active = *activeTabId == tab.id;
  } else {
    saved.active = !currentSource.isEmpty() && currentSource == tab.source;
  }
  saved.page = tab.viewportPage < 2 ? 1 : tab.viewportPage;
  saved.zoom = tab.viewportZoom;
  saved.scrollRatio = tab.viewportScrollRatio;
  saved.quizSessionId = tab.quiz.sessionId;
  return saved;
}

std::optional<QString> WorkspaceCoordinator::buildPersistedWorkspacePayload(const QList<DocumentTabState>& tabs,
                                                                            const std::optional<QUuid>& activeTabId,
                                                                            const QString& currentSource) const {
  const QString current = currentSource.trimmed();
  QList<PersistedWorkspaceTab> saved;
  OrderedJsonValue array = OrderedJsonValue::array();
  for (const DocumentTabState& tab : tabs) {
    saved << persistedTab(tab, activeTabId, current);
    array.append(saved.last().toJson());
  }
  debugLog(QStringLiteral("buildPersistedWorkspacePayload tabs=") + describeTabs(saved));
  return QString::fromUtf8(OrderedJsonWriter::write(array));
}

void WorkspaceCoordinator::saveWorkspaceTabs(const WorkspaceTabsContext& context) {
  if (isRestoringWorkspaceTabs_ || !context.documents) return;
  const DocumentRuntime runtime = context.documentRuntime();
  if (context.documentController) context.documentController->saveActiveTabState(runtime);
  const DocumentStore& documents = *context.documents;
  const std::optional<QUuid> active = documents.activeTabId();
  debugLog(QStringLiteral("saveWorkspaceTabs activeTabId=") +
           (active ? active->toString(QUuid::WithoutBraces).toUpper() : QStringLiteral("nil")) +
           QStringLiteral(" source=") + documents.currentDocumentSource());
  const std::optional<QString> payload =
      buildPersistedWorkspacePayload(documents.tabs(), active, documents.currentDocumentSource());
  if (!payload || !runtime.database) return;
  runtime.database->setAppStateValue(QString::fromLatin1(tabsKey), *payload);
  debugLog(QStringLiteral("saveWorkspaceTabs wrote workspace_tabs_v1 bytes=") +
           QString::number(payload->toUtf8().size()));
}

void WorkspaceCoordinator::restoreWorkspaceRoot(const WorkspaceTabsContext& context) {
  const DocumentRuntime runtime = context.documentRuntime();
  if (!runtime.database) return;
  const std::optional<QString> saved = runtime.database->appStateValue(QString::fromLatin1(rootKey));
  if (!saved) return;
  const QUrl root = standardized(QUrl::fromLocalFile(*saved));
  if (QFileInfo(root.toLocalFile()).isDir()) openWorkspace(root, context);
}

std::optional<QList<PersistedWorkspaceTab>> WorkspaceCoordinator::decodePersistedTabs(const QString& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QList<PersistedWorkspaceTab> tabs;
  for (const QJsonValue& value : document.array()) {
    if (!value.isObject()) return std::nullopt;
    std::optional<PersistedWorkspaceTab> tab = PersistedWorkspaceTab::fromJson(value.toObject());
    if (!tab) return std::nullopt;
    tabs << *tab;
  }
  return tabs;
}

WorkspaceRestorePlan WorkspaceCoordinator::buildRestorePlan(const QList<PersistedWorkspaceTab>& tabs) {
  WorkspaceRestorePlan plan;
  const auto active =
      std::find_if(tabs.begin(), tabs.end(), [](const PersistedWorkspaceTab& tab) { return tab.active; });
  plan.primarySource = active != tabs.end() ? active->source : tabs.first().source;
  bool primaryTaken = false;
  for (const PersistedWorkspaceTab& tab : tabs) {
    if (tab.source == plan.primarySource) {
      if (!primaryTaken) plan.orderedTabs.prepend(tab);
      primaryTaken = true;
    } else {
      plan.orderedTabs.append(tab);
    }
    plan.snapshots.insert(tab.source, tab);
    plan.pendingSources.insert(tab.source);
    if (!plan.savedOrder.contains(tab.source)) plan.savedOrder.append(tab.source);
  }
  return plan;
}

void WorkspaceCoordinator::restoreWorkspaceTabs(const WorkspaceTabsContext& context) {
  const DocumentRuntime runtime = context.documentRuntime();
  if (!runtime.database) return;
  const std::optional<QString> text = runtime.database->appStateValue(QString::fromLatin1(tabsKey));
  if (!text) return;
  std::optional<QList<PersistedWorkspaceTab>> tabs = decodePersistedTabs(*text);
  if (!tabs || tabs->isEmpty()) return;

  // Files moved inside the workspace since the last session are found again by the identity file.
  if (context.workspaceStore && context.workspaceStore->rootURL()) {
    const QUrl root = *context.workspaceStore->rootURL();
    for (PersistedWorkspaceTab& tab : *tabs) {
      if (DocumentIdentity::isWebSource(tab.source) || QFileInfo::exists(tab.source)) continue;
      if (const std::optional<QUrl> moved =
              WorkspaceIdentity::resolveMovedFile(QUrl::fromLocalFile(tab.source), root)) {
        tab.source = moved->toLocalFile();
      }
    }
    reportIdentityRefusal(root);
  }
  const WorkspaceRestorePlan plan = buildRestorePlan(*tabs);
  debugLog(QStringLiteral("restoreWorkspaceTabs loaded tabs=") + describeTabs(*tabs));
  debugLog(QStringLiteral("restoreWorkspaceTabs primary=") + plan.primarySource);

  isRestoringWorkspaceTabs_ = true;
  context.setWorkspaceRestoreInProgress(true);
  restoringPrimarySource_ = plan.primarySource;
  restoringWorkspaceSnapshots_ = plan.snapshots;
  restoringPendingSources_ = plan.pendingSources;
  restoringOrder_ = plan.savedOrder;

  // On a later turn: the caller finishes first.
  QMetaObject::invokeMethod(
      this, [this, tabs = plan.orderedTabs, context] { openRestoredTabs(tabs, context); }, Qt::QueuedConnection);
}

void WorkspaceCoordinator::openSource(const QString& source, const WorkspaceTabsContext& context) {
  DocumentRuntime runtime = context.documentRuntime();
  if (runtime.status) {
    if (!restoreTicket_)
      restoreTicket_ = runtime.status->beginAction(QLatin1String(DocumentController::openActionKind));
    runtime.statusTicket = restoreTicket_;
  }
  if (context.documentController) {
    context.documentController->openTarget(source, runtime);
  } else {
    runtime.openTarget(source);
  }
}

void WorkspaceCoordinator::openRestoredTabs(const QList<PersistedWorkspaceTab>& tabs,
                                            const WorkspaceTabsContext& context) {
  restoreTicket_.reset();
  if (tabs.isEmpty()) {
    finalizeWorkspaceRestore(context);
    return;
  }
  openSource(tabs.first().source, context);
  if (tabs.size() > 1) {
    const QList<PersistedWorkspaceTab> rest = tabs.mid(1);
    clock_.schedule(backgroundTabsDelay, this, [this, rest, context] { openBackgroundTabs(rest, context); });
  }
  scheduleRestoreFinalize(restoreFinalizeDelay, context);
}

void WorkspaceCoordinator::openBackgroundTabs(const QList<PersistedWorkspaceTab>& tabs,
                                              const WorkspaceTabsContext& context) {
  for (const PersistedWorkspaceTab& tab : tabs) {
    debugLog(QStringLiteral("restoreWorkspaceTabs opening background=") + tab.source);
    openSource(tab.source, context);
  }
}

void WorkspaceCoordinator::scheduleRestoreFinalize(std::chrono::milliseconds after,
                                                   const WorkspaceTabsContext& context) {
  const quint64 item = ++lastRestoreFinalizeWorkItem_;
  restoreFinalizeWorkItem_ = item;
  clock_.schedule(after, this, [this, item, context] {
    if (restoreFinalizeWorkItem_ == item) finalizeWorkspaceRestore(context);
  });
}

void WorkspaceCoordinator::markWorkspaceSourceRestored(const QString& source, const WorkspaceTabsContext& context) {
  if (!isRestoringWorkspaceTabs_) return;
  debugLog(QStringLiteral("markWorkspaceSourceRestored source=") + source);
  restoringPendingSources_.remove(source);
  if (restoringPrimarySource_ == source) context.setWorkspaceRestoreInProgress(false);
  if (restoringPendingSources_.isEmpty()) finalizeWorkspaceRestore(context);
}

void WorkspaceCoordinator::finalizeWorkspaceRestore(const WorkspaceTabsContext& context) {
  debugLog(QStringLiteral("finalizeWorkspaceRestore"));
  restoreFinalizeWorkItem_.reset();
  restoringWorkspaceSnapshots_.clear();
  restoringPendingSources_.clear();
  restoringOrder_.clear();
  restoringPrimarySource_.reset();
  isRestoringWorkspaceTabs_ = false;
  context.setWorkspaceRestoreInProgress(false);
}

void WorkspaceCoordinator::resetRestoreState(const WorkspaceTabsContext& context, const std::function<void()>& then) {
  debugLog(QStringLiteral("resetRestoreState"));
  restoreFinalizeWorkItem_.reset();
  isRestoringWorkspaceTabs_ = false;
  restoringPrimarySource_.reset();
  restoringWorkspaceSnapshots_.clear();
  restoringPendingSources_.clear();
  restoringOrder_.clear();
  context.setWorkspaceRestoreInProgress(false);
  if (then) then();
}

std::optional<PersistedWorkspaceTab> WorkspaceCoordinator::restoringSnapshot(const QString& source) const {
  if (!isRestoringWorkspaceTabs_) return std::nullopt;
  const auto found = restoringWorkspaceSnapshots_.constFind(source);
  if (found == restoringWorkspaceSnapshots_.constEnd()) return std::nullopt;
  return *found;
}

std::optional<int> WorkspaceCoordinator::restoringPosition(const QString& source) const {
  if (!isRestoringWorkspaceTabs_) return std::nullopt;
  const qsizetype at = restoringOrder_.indexOf(source);
  return at < 0 ? std::nullopt : std::optional(int(at));
}
