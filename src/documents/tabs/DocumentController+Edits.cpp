#include "documents/tabs/DocumentController.h"

#include "documents/DocumentIdentity.h"
#include "documents/tabs/DocumentStore.h"
#include "documents/tabs/EditingQuestions.h"
#include "editing/EditRecovery.h"

#include <QFileInfo>
#include <QTimer>

namespace {
QString editedFileName(const DocumentEditingSession& session) { return QFileInfo(session.fileURL().path()).fileName(); }
}  // namespace

bool DocumentController::settleUnsavedEdits(const QUuid& tabId, const DocumentRuntime& runtime) {
  DocumentStore& documents = *runtime.documents;
  const std::shared_ptr<DocumentEditingSession> session = documents.editingSessionOfTab(tabId);
  if (!session || !documents.tabHasUnsavedEdits(tabId)) return true;
  const QString name = editedFileName(*session);
  if (!runtime.editingQuestions) {
    report(runtime, QStringLiteral("Save or revert edits before closing this tab"));
    return false;
  }
  const UnsavedEditsChoice choice =
      runtime.editingQuestions->askAboutUnsavedEdits({UnsavedEditsQuestion::Occasion::closeTab, {name}});
  // The question was modal: the tab may be gone by now.
  if (!runtime.documents || !documents.tab(tabId) || documents.editingSessionOfTab(tabId) != session) return false;
  switch (choice) {
    case UnsavedEditsChoice::cancel: return false;
    case UnsavedEditsChoice::discard:
      if (EditRecovery* recovery = documents.editRecovery()) recovery->discard(*session);
      return true;
    case UnsavedEditsChoice::save:
      if (const Result<void> saved = session->save(); !saved) {
        reportFailure(runtime, QStringLiteral("Save failed: ") + saved.error().message);
        return false;
      }
      return true;
  }
  return false;
}

void DocumentController::offerRecoveredEditsSoon(const QUuid& tabId, const DocumentRuntime& runtime) {
  if (!runtime.editingQuestions || !runtime.documents || !runtime.documents->editRecovery()) return;
  // From a turn of its own: the tab is shown by then, and the question's event loop runs inside
  // no switch or open.
  QTimer::singleShot(0, this, [this, tabId, runtime] { offerRecoveredEdits(tabId, runtime); });
}

void DocumentController::offerRecoveredEdits(const QUuid& tabId, const DocumentRuntime& runtime) {
  DocumentStore* documents = runtime.documents;
  EditRecovery* recovery = documents ? documents->editRecovery() : nullptr;
  const DocumentTabState* tab = documents ? documents->activeTab() : nullptr;
  if (!recovery || !runtime.editingQuestions || !tab || tab->id != tabId || documents->editingSession() ||
      !documents->canEditCurrentDocument()) {
    return;
  }
  const QString path = DocumentIdentity::standardizedPath(tab->source);
  if (declinedRecoveries_.contains(path)) return;
  const std::optional<RecoveredEdit> kept = recovery->find(path);
  if (!kept) return;
  // Against what the file holds now: a copy of just that keeps nothing. A file that cannot be
  // read is offered nothing here; editing it, once it can be read, restores the copy.
  const Result<std::shared_ptr<DocumentEditingSession>> current =
      DocumentEditingSession::open(QUrl::fromLocalFile(path), kept->kind);
  if (!current) return;
  if (!(*current)->restoreEdits(kept->content, kept->writtenAt)) {
    recovery->remove(path);
    return;
  }
  const QString name = QFileInfo(path).fileName();
  RecoveredEditsOffer offer;
  offer.fileName = name;
  offer.keptAt = kept->writtenAt;
  offer.fileChangedSince = DocumentIdentity::sha256Hex((*current)->savedText()) != kept->baseSha256;
  const RecoveredEditsChoice choice = runtime.editingQuestions->offerRecoveredEdits(offer);
  if (!runtime.documents) return;
  switch (choice) {
    case RecoveredEditsChoice::restore: {
      if (documents->activeTabId() != tabId || documents->editingSession()) {
        report(runtime, QStringLiteral("The kept edits to %1 wait: edit the file to get them back").arg(name));
        return;
      }
      const Result<bool> began = documents->beginEditingSession();
      if (!began || !*began) {
        toast(runtime, QStringLiteral("Could not edit file: ") +
                           (began ? QStringLiteral("this document type cannot be edited") : began.error().message));
        return;
      }
      report(runtime, QStringLiteral("Restored unsaved edits to ") + name);
      return;
    }
    case RecoveredEditsChoice::discard:
      recovery->remove(path);
      report(runtime, QStringLiteral("Discarded the kept edits to ") + name);
      return;
    case RecoveredEditsChoice::later:
      declinedRecoveries_.insert(path);
      report(runtime, QStringLiteral("The kept edits to %1 wait: edit the file to get them back").arg(name));
      return;
  }
}
